// QuickFIX-format XML data dictionaries, read with pugixml: <fix type major minor> holding
// <header>, <trailer>, <messages>, <components> and <fields>. Components are copied in place
// wherever a layout names them.
#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvo/fix/dictionary.h"

namespace orvo::fix {

namespace {

// Reads one file's parts into a builder; a FIXT.1.1 dictionary is read from two: the transport
// file's fields, header and trailer, then the application file's fields and messages.
class Loader {
 public:
  // Chooses what load() takes from the file: transport leaves out the messages, application leaves
  // out the BeginString, header and trailer. Fields and components are read for each.
  enum class Parts { all, transport, application };

  // Keeps references to text and builder, so both must outlive the loader. Names and numbers
  // gather in it as it reads, so a loader is good for one run.
  Loader(const std::string& text, DictionaryBuilder& builder, Parts parts)
      : text_(text), builder_(builder), parts_(parts) {}

  // False on a fault, which error() and line() tell.
  bool run() {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(text_.data(), text_.size());
    if (!parsed) {
      error_ = std::string("XML: ") + parsed.description();
      line_ = line_at(static_cast<std::size_t>(parsed.offset));
      return false;
    }
    return load(doc);
  }

  const std::string& error() const { return error_; }
  std::size_t line() const { return line_; }

 private:
  std::size_t line_at(std::size_t offset) const {
    if (offset > text_.size()) offset = text_.size();
    return 1 + static_cast<std::size_t>(
                   std::count(text_.begin(), text_.begin() + static_cast<long>(offset), '\n'));
  }

  bool fail(const pugi::xml_node& node, std::string text) {
    error_ = std::move(text);
    const std::ptrdiff_t offset = node.offset_debug();
    line_ = offset >= 0 ? line_at(static_cast<std::size_t>(offset)) : 0;
    return false;
  }

  // A missing attribute reads as an empty string, and so as not required.
  static bool required(const pugi::xml_node& node) {
    const std::string r = node.attribute("required").value();
    return r == "Y" || r == "y";
  }

  bool load(const pugi::xml_document& doc) {
    const pugi::xml_node fix = doc.child("fix");
    if (!fix) return fail(doc.first_child(), "the root element is not <fix>");
    const std::string type = fix.attribute("type").value();
    const std::string major = fix.attribute("major").value();
    const std::string minor = fix.attribute("minor").value();
    if ((type != "FIX" && type != "FIXT") || major.empty() || minor.empty()) {
      return fail(fix, "<fix> needs type FIX or FIXT, major and minor");
    }
    // FIX 5.0 and later travel over FIXT.1.1, whose BeginString their messages carry.
    const bool over_fixt = type == "FIX" && std::atoi(major.c_str()) >= 5;
    if (parts_ != Parts::application) {
      // Type FIX with major 4 and minor 4 gives "FIX.4.4"; with major 5 it gives "FIXT.1.1".
      builder_.begin_string(over_fixt ? std::string("FIXT.1.1") : type + "." + major + "." + minor);
    }
    const bool layouts = parts_ != Parts::application;
    const bool messages = parts_ != Parts::transport;
    // The order matters: layouts look names up in tags_ and components_, so both must be full
    // first. The chain stops at the first fault, which keeps its error and line.
    return load_fields(fix.child("fields")) && load_components(fix.child("components")) &&
           (!layouts || load_layout(fix.child("header"), Kind::header)) &&
           (!layouts || load_layout(fix.child("trailer"), Kind::trailer)) &&
           (!messages || load_messages(fix.child("messages")));
  }

  bool load_fields(const pugi::xml_node& fields) {
    for (const pugi::xml_node& f : fields.children("field")) {
      const std::string name = f.attribute("name").value();
      const std::string number = f.attribute("number").value();
      char* end = nullptr;
      const long tag = std::strtol(number.c_str(), &end, 10);
      // The whole text must be the number: "44x" stops at the x and "044" is refused for its zero.
      // The upper bound lets the tag fit an int and also catches the largest long, which strtol
      // gives on overflow.
      if (number.empty() || *end != '\0' || tag <= 0 || tag > 999999999 || number[0] == '0') {
        std::string e = "field ";
        e += name;
        e += ": number '";
        e += number;
        e += "' is not a tag";
        return fail(f, std::move(e));
      }
      if (name.empty()) return fail(f, "field " + number + " has no name");
      if (!tags_.emplace(name, static_cast<int>(tag)).second) {
        return fail(f, "field name " + name + " given twice");
      }
      // tags_ catches a name used twice, numbers_ two names that share one number.
      if (!numbers_.insert(static_cast<int>(tag)).second) {
        return fail(f, "field number " + number + " given twice");
      }
      builder_.field(static_cast<int>(tag), name,
                     field_type_from_name(f.attribute("type").value()));
      for (const pugi::xml_node& v : f.children("value")) {
        const std::string value = v.attribute("enum").value();
        if (value.empty()) return fail(v, "field " + name + ": a value without enum");
        builder_.value(static_cast<int>(tag), value, v.attribute("description").value());
      }
    }
    return true;
  }

  // Only notes where each component stands, without reading its members. A component may therefore
  // name one that comes later in the file, and a fault inside it shows only when a layout uses it.
  bool load_components(const pugi::xml_node& components) {
    for (const pugi::xml_node& c : components.children("component")) {
      const std::string name = c.attribute("name").value();
      if (name.empty()) return fail(c, "component without a name");
      if (!components_.emplace(name, c).second)
        return fail(c, "component " + name + " given twice");
    }
    return true;
  }

  enum class Kind { header, trailer, message };

  bool load_layout(const pugi::xml_node& node, Kind kind) {
    // A file without a header or trailer element is accepted, and the builder is not asked to open
    // that layout.
    if (!node) return true;
    if (kind == Kind::header) builder_.header();
    if (kind == Kind::trailer) builder_.trailer();
    // One empty set for the layout's own level; members() adds another for each group it enters.
    seen_.assign(1, std::set<int>());
    const bool ok = members(node, 0);
    builder_.end();
    return ok;
  }

  bool load_messages(const pugi::xml_node& messages) {
    for (const pugi::xml_node& m : messages.children("message")) {
      const std::string type = m.attribute("msgtype").value();
      const std::string name = m.attribute("name").value();
      if (type.empty()) return fail(m, "message " + name + " has no msgtype");
      builder_.message(type, name, std::string(m.attribute("msgcat").value()) == "admin");
      seen_.assign(1, std::set<int>());
      const bool ok = members(m, 0);
      // The layout is closed before the fault is returned, so the builder is not left with it
      // open.
      builder_.end();
      if (!ok) return false;
    }
    return true;
  }

  // Returns 0 after recording the fault; load_fields lets no tag below 1 into tags_, so 0 cannot
  // be a real one.
  int tag(const pugi::xml_node& node) {
    const std::string name = node.attribute("name").value();
    const auto found = tags_.find(name);
    if (found == tags_.end()) {
      fail(node, "<" + std::string(node.name()) + "> names an unknown field '" + name + "'");
      return 0;
    }
    return found->second;
  }

  bool add(const pugi::xml_node& node, int t) {
    // Components copied into components copied into ... could grow without bound.
    if (++members_added_ > kMaxMembers) {
      return fail(node, "more than " + std::to_string(kMaxMembers) + " members in all");
    }
    // Only the innermost level is searched, so a tag may stand both in a message and inside one of
    // its groups, but not twice in the same level.
    if (!seen_.back().insert(t).second) {
      return fail(node, "field " + std::string(node.attribute("name").value()) +
                            " given twice in one layout");
    }
    return true;
  }

  // Adds the members under node to the builder's open layout or group.
  bool members(const pugi::xml_node& node, int depth) {
    // Groups and components both add to the depth, which starts at 0 for a layout. A component
    // that holds itself, directly or through others, ends here at depth 65 instead of exhausting
    // the stack.
    if (depth > 64) return fail(node, "components nest too deep (one holds itself?)");
    for (const pugi::xml_node& child : node.children()) {
      // Passes over comments and text between the elements.
      if (child.type() != pugi::node_element) continue;
      const std::string kind = child.name();
      if (kind == "field") {
        const int t = tag(child);
        if (t == 0 || !add(child, t)) return false;
        builder_.member(t, required(child));
      } else if (kind == "group") {
        const int t = tag(child);
        if (t == 0 || !add(child, t)) return false;
        // A group holding nothing but text or comments counts as empty.
        if (!child.find_child(
                [](const pugi::xml_node& n) { return n.type() == pugi::node_element; })) {
          return fail(child,
                      "group " + std::string(child.attribute("name").value()) + " has no members");
        }
        // The group is opened before its members are read, so that they go into it. The set and
        // the builder's group are both closed again before a fault inside is passed on.
        builder_.group(t, required(child));
        seen_.emplace_back();
        const bool ok = members(child, depth + 1);
        seen_.pop_back();
        builder_.end_group();
        if (!ok) return false;
      } else if (kind == "component") {
        const std::string name = child.attribute("name").value();
        const auto found = components_.find(name);
        if (found == components_.end()) return fail(child, "unknown component '" + name + "'");
        // No new set and no builder call: the component's members go straight into the level that
        // names it, so a field given both there and in the component is a duplicate.
        if (!members(found->second, depth + 1)) return false;
      } else {
        return fail(child, "unexpected <" + kind + ">");
      }
    }
    return true;
  }

  const std::string& text_;
  DictionaryBuilder& builder_;
  Parts parts_;
  std::map<std::string, int> tags_;
  std::set<int> numbers_;
  // Handles into the document that run() holds, so they are good only until it returns.
  std::map<std::string, pugi::xml_node> components_;
  // The tags met so far at each open level, the innermost group last.
  std::vector<std::set<int>> seen_;
  std::string error_;
  std::size_t line_ = 0;
  static constexpr std::size_t kMaxMembers = 1000000;
  std::size_t members_added_ = 0;
};

// The text of the file at path, or why there is none.
bool read_file(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  text = content.str();
  return true;
}

// Runs the loaders in turn; a fault is named with its file (where there is one) and line.
DictionaryResult load(std::initializer_list<std::pair<const std::string*, Loader*>> steps) {
  DictionaryResult result;
  for (const auto& [path, loader] : steps) {
    if (!loader->run()) {
      result.error = path != nullptr ? *path + ": " + loader->error() : loader->error();
      result.line = loader->line();
      return result;
    }
  }
  return result;
}

}  // namespace

DictionaryResult Dictionary::load_string(std::string_view xml) {
  // The loader needs a std::string that outlives it, so the view is copied here.
  const std::string text(xml);
  DictionaryBuilder builder("");
  Loader loader(text, builder, Loader::Parts::all);
  DictionaryResult r = load({{nullptr, &loader}});
  return r ? builder.build() : r;
}

DictionaryResult Dictionary::load_file(const std::string& path) {
  DictionaryResult r;
  std::string text;
  if (!read_file(path, text, r.error)) return r;
  DictionaryBuilder builder("");
  Loader loader(text, builder, Loader::Parts::all);
  r = load({{&path, &loader}});
  if (!r) return r;
  // Faults found while building have no file name yet, so the path is put before them here; load()
  // has already done so for those found while reading.
  r = builder.build();
  if (!r) r.error = path + ": " + r.error;
  return r;
}

DictionaryResult Dictionary::load_files(const std::string& transport_path,
                                        const std::string& application_path) {
  DictionaryResult r;
  std::string transport;
  std::string application;
  // Both files are read before either is parsed, so an application file that cannot be opened is
  // reported ahead of any fault in the transport file's XML.
  if (!read_file(transport_path, transport, r.error) ||
      !read_file(application_path, application, r.error)) {
    return r;
  }
  DictionaryBuilder builder("");
  // Both loaders fill the same builder, the transport file first, but each has its own name
  // tables: a layout can name only the fields and components of its own file.
  Loader session(transport, builder, Loader::Parts::transport);
  Loader messages(application, builder, Loader::Parts::application);
  r = load({{&transport_path, &session}, {&application_path, &messages}});
  if (!r) return r;
  r = builder.build();
  if (!r) r.error = application_path + ": " + r.error;
  return r;
}

// True because the loading functions defined here are built on pugixml.
bool Dictionary::can_load_xml() noexcept {
  return true;
}

}  // namespace orvo::fix
