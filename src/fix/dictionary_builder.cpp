// DictionaryBuilder: layouts as trees of nodes while building, turned into the immutable tables
// of a Dictionary by build().
#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "fix/dictionary_data.h"
#include "orvo/fix/field_reader.h"

namespace orvo::fix {

namespace detail {

// Collects the parts of a FIX dictionary through chained calls, checks them, and converts them
// into lookup tables shared by shared_ptr. The calls write to one BuilderState: fields, values and
// data pairs go into lists, while members go into the innermost open group or, with none open,
// into the open layout. Only one layout is open at a time, and it must be closed with end() before
// the next one or the final build. A mistake does not interrupt the chain; its text is kept and
// comes out as the result's error. The public build() runs Checker over the trees and calls
// BuilderState::build() only when nothing is wrong, so the conversion can rely on positive tags
// that are unique within a level.
void BuilderState::fail(std::string text) {
  // Later mistakes are often consequences of the first, so the first text stays and the others are
  // dropped.
  if (error.empty()) error = std::move(text);
}

// Gives the list that the next member joins, or null when nothing is open. An open group takes
// precedence over the layout around it. The pointer leads into the state's own vectors, so use it
// at once and do not keep it over a call that adds a message or component.
std::vector<Node>* BuilderState::open_members() {
  if (!groups.empty()) return &groups.back()->members;
  switch (open) {
    case Open::header:
      return &header.members;
    case Open::trailer:
      return &trailer.members;
    case Open::message:
      return &messages[open_index].members;
    case Open::component:
      return &components[open_index].second;
    case Open::none:
      break;
  }
  return nullptr;
}

namespace {

std::string tag_text(int tag) {
  return std::to_string(tag);
}

// A data field's length field: by name ("RawData" / "RawDataLength", "XmlData" / "XmlDataLen"),
// else the tag just below when it is a length field.
int infer_length_tag(const FieldInfo& data, const std::map<int, FieldInfo>& fields,
                     const std::map<std::string, int>& by_name) {
  for (const char* suffix : {"Length", "Len"}) {
    const auto found = by_name.find(data.name + suffix);
    if (found != by_name.end()) {
      const auto f = fields.find(found->second);
      if (f != fields.end() && f->second.type == FieldType::length) return found->second;
    }
  }
  // With 96 as the data field and no match by name, 95 is returned if it is defined with type
  // length; otherwise the result is 0, meaning no length field.
  const auto below = fields.find(data.tag - 1);
  if (below != fields.end() && below->second.type == FieldType::length) return data.tag - 1;
  return 0;
}

class Converter {
 public:
  explicit Converter(DictionaryData& data, const std::map<int, FieldInfo>& fields)
      : data_(data), fields_(fields) {}

  // Returns the layout's members; nested groups become layouts of their own, one for each
  // distinct group: a component's group used in many messages is one layout.
  std::vector<Member> members(const std::vector<Node>& nodes) {
    std::vector<Member> out;
    out.reserve(nodes.size());
    for (const Node& n : nodes) {
      Member m;
      m.tag = n.tag;
      m.required = n.required;
      if (n.group) m.group = group(n);
      out.push_back(m);
    }
    return out;
  }

 private:
  // Turns a group node into a layout, or finds an equal one made earlier. Members are converted
  // first, so equal nested groups have already become one pointer by the time the key is made.
  // Equal keys therefore mean the same count tag and the same members in the same order, at every
  // depth.
  const Layout* group(const Node& n) {
    std::vector<Member> inner = members(n.members);
    // Its nested groups are shared already, so their addresses stand for them in the key.
    std::string key(reinterpret_cast<const char*>(&n.tag), sizeof n.tag);
    // Each member adds a fixed number of bytes (tag, flag, address), so the key needs no
    // separators and two different member lists cannot run together into the same key.
    for (const Member& m : inner) {
      key.append(reinterpret_cast<const char*>(&m.tag), sizeof m.tag);
      // Two groups that differ only in whether a member is required must stay separate layouts, so
      // the flag is part of the key.
      key += m.required ? '!' : ' ';
      const auto address = reinterpret_cast<std::uintptr_t>(m.group);
      key.append(reinterpret_cast<const char*>(&address), sizeof address);
    }
    const auto found = groups_.find(key);
    if (found != groups_.end()) return found->second;
    Layout& g = DictionaryData::make_layout(data_);
    const auto f = fields_.find(n.tag);
    // The key is complete by now, so inner can be moved away. A count tag without a field
    // definition gives the group an empty name.
    DictionaryData::set_members(g, std::move(inner), n.tag, "",
                                f == fields_.end() ? std::string() : f->second.name, false);
    groups_.emplace(std::move(key), &g);
    return &g;
  }

  DictionaryData& data_;
  const std::map<int, FieldInfo>& fields_;
  std::unordered_map<std::string, const Layout*> groups_;
};

// The first mistake in a layout's tree: a tag twice in one layout, a group without members.
class Checker {
 public:
  std::string check(const std::vector<Node>& nodes, const std::string& layout) {
    groups_.clear();
    return check_level(nodes, layout);
  }

 private:
  std::string where(const std::string& layout) const {
    std::string w;  // innermost first: "group 802 of group 453 of message D"
    for (std::size_t i = groups_.size(); i > 0; --i) {
      w += "group " + tag_text(groups_[i - 1]) + " of ";
    }
    return w + layout;
  }

  // The first tag given again in nodes, in their order, or 0; a table marks the usual tags.
  int repeated(const std::vector<Node>& nodes) {
    int found = 0;
    std::size_t marked = 0;
    std::vector<int> large;
    // Stops at the first repeat. For 55, 54, 55 the third node finds 55 marked, and marked ends at
    // 3, the number of nodes looked at.
    for (; marked < nodes.size() && found == 0; ++marked) {
      const int tag = nodes[marked].tag;
      if (tag < static_cast<int>(seen_.size())) {
        if (seen_[static_cast<std::size_t>(tag)]) found = tag;
        seen_[static_cast<std::size_t>(tag)] = true;
      } else if (std::find(large.begin(), large.end(), tag) != large.end()) {
        found = tag;
      } else {
        large.push_back(tag);
      }
    }
    // Only the marks made above are taken back, which costs far less than clearing the whole
    // table. A mark left behind would make the next level report a repeat that is not there.
    for (std::size_t i = 0; i < marked; ++i) {
      const int tag = nodes[i].tag;
      if (tag < static_cast<int>(seen_.size())) seen_[static_cast<std::size_t>(tag)] = false;
    }
    return found;
  }

  std::string check_level(const std::vector<Node>& nodes, const std::string& layout) {
    // This has to come before repeated(), which uses the tag as an index into seen_: a negative
    // tag would pass its size test and index far outside the table.
    for (const Node& n : nodes) {
      if (n.tag <= 0) {
        return where(layout) + ": tag " + tag_text(n.tag) + " is not a positive number";
      }
    }
    // Repeats count within one level only, so a tag may stand both in a message and inside one of
    // its groups. The table is clear again before the recursion below, so one table serves all
    // depths.
    if (const int tag = repeated(nodes); tag != 0) {
      return where(layout) + ": tag " + tag_text(tag) + " given twice";
    }
    for (const Node& n : nodes) {
      if (!n.group) continue;
      // Pushed before any text is made, as where() names the groups from this list; popped only
      // once the nested check has returned its text.
      groups_.push_back(n.tag);
      std::string e =
          n.members.empty() ? where(layout) + ": no members" : check_level(n.members, layout);
      groups_.pop_back();
      if (!e.empty()) return e;
    }
    return std::string();
  }

  std::vector<bool> seen_ = std::vector<bool>(DictionaryData::kDenseTags, false);
  std::vector<int> groups_;  // the count tags of the groups open, outermost first
};

// 8, 9, 35 open the header and 10 closes the trailer, whatever the builder was given.
std::vector<Node> framed(std::vector<Node> nodes, std::initializer_list<int> first,
                         std::initializer_list<int> last) {
  std::vector<Node> out;
  // Removes the caller's own plain node for the tag, if there is one, and gives a required one in
  // its place, even where the caller's was optional or absent.
  auto take = [&nodes](int tag) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [tag](const Node& n) { return n.tag == tag && !n.group; });
    if (found != nodes.end()) nodes.erase(found);
    return Node{tag, true, false, {}};
  };
  for (int tag : first) out.push_back(take(tag));
  std::vector<Node> tail;
  // The closing tags must be taken out before the remaining nodes are moved to out, or they would
  // appear twice. A header given as 49, 35, 8 becomes 8, 9, 35, 49; a trailer given as 10, 93, 89
  // becomes 93, 89, 10.
  for (int tag : last) tail.push_back(take(tag));
  for (Node& n : nodes) out.push_back(std::move(n));
  for (Node& n : tail) out.push_back(std::move(n));
  return out;
}

}  // namespace

// Reads the state without changing it, so the builder can be extended and built again. The order
// of steps matters: fields and their length/data links first, then the facts by tag, then the
// layouts, whose group names come from the fields, and last the tables that point to the layouts.
Dictionary BuilderState::build() const {
  auto data = std::make_shared<DictionaryData>();
  data->begin_string = begin_string;

  std::map<int, FieldInfo> fields;
  // A tag defined again replaces the earlier definition as a whole.
  for (const FieldInfo& f : this->fields) fields[f.tag] = f;
  std::map<std::string, int> by_name;
  for (const auto& [tag, f] : fields) {
    // emplace keeps the first entry, and the map runs by ascending tag, so a name shared by two
    // fields leads to the lower tag.
    if (!f.name.empty()) by_name.emplace(f.name, tag);
  }
  // Links come only from the pairing below; values left in the fields would otherwise survive as
  // links to nothing.
  for (auto& [tag, f] : fields) {
    f.length_tag = 0;
    f.data_tag = 0;
  }
  // Links both fields to each other. A tag without a definition gets an entry here, which is why
  // the tags are set as well. A type is filled in only where it is unknown, so a type given by the
  // caller stays.
  auto pair = [&fields](int length_tag, int data_tag) {
    FieldInfo& l = fields[length_tag];
    FieldInfo& d = fields[data_tag];
    l.tag = length_tag;
    d.tag = data_tag;
    if (l.type == FieldType::unknown) l.type = FieldType::length;
    if (d.type == FieldType::unknown) d.type = FieldType::data;
    l.data_tag = data_tag;
    d.length_tag = length_tag;
  };
  for (auto& [tag, f] : fields) {
    if (f.type != FieldType::data && f.type != FieldType::xml_data) continue;
    // The inferred tag is one already in fields, so pair() adds no entry to the map while this
    // loop walks it.
    if (const int length_tag = infer_length_tag(f, fields, by_name); length_tag != 0) {
      pair(length_tag, tag);
    }
  }
  // Pairs given explicitly come last, so the length tag they name for a data field replaces an
  // inferred one.
  for (const auto& [length_tag, data_tag] : data_pairs) pair(length_tag, data_tag);

  int max_tag = 0;
  for (const auto& [tag, f] : fields) max_tag = std::max(max_tag, tag);
  for (const std::vector<Node>* layout : {&header.members, &trailer.members}) {
    for (const Node& n : *layout) max_tag = std::max(max_tag, n.tag);
  }
  // The table reaches at least tag 35, to cover 8, 9, 10 and 35 even if nobody defined them, and
  // stops at 8191. With 30 as the highest tag it has 36 entries; with 10000 it has 8192, and tag
  // 10000 gets its entry outside this table.
  max_tag = std::min(std::max(max_tag, 35), DictionaryData::kDenseTags - 1);
  data->facts.assign(static_cast<std::size_t>(max_tag) + 1, DictionaryData::TagFacts());
  for (const auto& [tag, f] : fields) {
    auto& facts = data->facts_to_fill(tag);
    // The index is the size before the push_back below, so the two must stay in this order; the
    // map's order also leaves data->fields sorted by tag.
    facts.field = static_cast<std::int32_t>(data->fields.size());
    facts.length_tag = f.length_tag;
    facts.data_tag = f.data_tag;
    data->fields.push_back(f);
    // Before the dictionary is anyone's: a reader with it sends this tag out of line.
    if ((f.length_tag != 0 || f.data_tag != 0) && static_cast<unsigned>(tag) < kPairedTagLimit) {
      // Tag 95 sets bit 31 of word 2. fetch_or leaves the other tags' bits in the word alone, also
      // when two dictionaries are built at the same time.
      paired_tags[static_cast<unsigned>(tag) / 32].fetch_or(1U << (static_cast<unsigned>(tag) % 32),
                                                            std::memory_order_relaxed);
    }
  }
  // by_name is an ordered map, so this list comes out sorted by name without a sort of its own.
  for (const auto& [name, tag] : by_name) data->tag_by_name.emplace_back(name, tag);
  // By tag, each field's values in the order given (the built-ins give them so already).
  data->values = values;
  const auto by_tag = [](const DictionaryData::Value& a, const DictionaryData::Value& b) {
    return a.tag < b.tag;
  };
  if (!std::is_sorted(data->values.begin(), data->values.end(), by_tag)) {
    // The sort must be stable to keep each field's order: 54/"2", 40/"1", 54/"1" becomes 40/"1",
    // 54/"2", 54/"1".
    std::stable_sort(data->values.begin(), data->values.end(), by_tag);
  }

  // One converter serves the header, the trailer and all messages; a separate one for each would
  // lose the sharing of equal groups between them.
  Converter convert(*data, fields);
  Layout& head = DictionaryData::make_layout(*data);
  DictionaryData::set_members(head, convert.members(framed(header.members, {8, 9, 35}, {})), 0, "",
                              "header", false);
  data->header = &head;
  Layout& tail = DictionaryData::make_layout(*data);
  DictionaryData::set_members(tail, convert.members(framed(trailer.members, {}, {10})), 0, "",
                              "trailer", false);
  data->trailer = &tail;
  // Positions are those after framing, so 8, 9 and 35 get 0, 1 and 2. A member without a field
  // definition gets its facts entry here, with no field index.
  for (std::size_t i = 0; i < head.members().size(); ++i) {
    data->facts_to_fill(head.members()[i].tag).header = static_cast<std::int16_t>(i);
  }
  for (std::size_t i = 0; i < tail.members().size(); ++i) {
    data->facts_to_fill(tail.members()[i].tag).trailer = static_cast<std::int16_t>(i);
  }
  for (const LayoutNode& m : messages) {
    Layout& l = DictionaryData::make_layout(*data);
    DictionaryData::set_members(l, convert.members(m.members), 0, m.msg_type, m.name, m.admin);
    data->messages.push_back(&l);
    data->by_type.emplace_back(m.msg_type, &l);
    for (const Member& member : l.members()) {
      // emplace keeps the first layout for a count tag: the earliest message that has the group at
      // its top level wins, and the header's groups, added after the loop, only fill tags still
      // free.
      if (member.group != nullptr) data->any_group.emplace(member.tag, member.group);
    }
  }
  for (const Member& member : head.members()) {
    if (member.group != nullptr) data->any_group.emplace(member.tag, member.group);
  }
  std::sort(data->by_type.begin(), data->by_type.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [type, layout] : data->by_type) {
    // "D" goes to slot 68. Longer types such as "AE", and bytes of 128 and above, have no slot and
    // are found only in by_type.
    if (type.size() != 1 || static_cast<unsigned char>(type[0]) >= 128) continue;
    const Layout*& slot = data->by_char_type[static_cast<unsigned char>(type[0])];
    if (slot == nullptr) slot = layout;  // the first, as the search finds it
  }
  return wrap(std::move(data));
}

}  // namespace detail

DictionaryBuilder::DictionaryBuilder(std::string begin_string)
    : state_(std::make_unique<detail::BuilderState>()) {
  state_->begin_string = std::move(begin_string);
}

// BuilderState is defined in the internal header, so the destructor and the moves are defaulted
// here, where the type is complete.
DictionaryBuilder::~DictionaryBuilder() = default;
// The state stays in place on the heap, so the pointers to open groups remain valid after a move.
// The builder moved from has no state and must be assigned to before it is used again.
DictionaryBuilder::DictionaryBuilder(DictionaryBuilder&&) noexcept = default;
DictionaryBuilder& DictionaryBuilder::operator=(DictionaryBuilder&&) noexcept = default;

DictionaryBuilder& DictionaryBuilder::begin_string(std::string begin_string) {
  state_->begin_string = std::move(begin_string);
  return *this;
}

DictionaryBuilder& DictionaryBuilder::field(int tag, std::string_view name, FieldType type) {
  if (tag <= 0) {
    state_->fail("field " + std::string(name) + ": tag " + std::to_string(tag) +
                 " is not a positive number");
    return *this;
  }
  FieldInfo f;
  f.tag = tag;
  f.name = std::string(name);
  f.type = type;
  state_->fields.push_back(std::move(f));
  return *this;
}

// The tag need not have a field definition, now or later; nothing checks the two against each
// other.
DictionaryBuilder& DictionaryBuilder::value(int tag, std::string_view value,
                                            std::string_view name) {
  if (tag <= 0 || value.empty()) {
    state_->fail("value '" + std::string(value) + "' of field " + std::to_string(tag) +
                 ": needs a positive tag and a value");
    return *this;
  }
  state_->values.push_back(
      detail::DictionaryData::Value{tag, std::string(value), std::string(name)});
  return *this;
}

// Neither tag needs a field definition: build() adds the missing entries. The check for equal tags
// keeps a field from becoming its own length field.
DictionaryBuilder& DictionaryBuilder::data_pair(int length_tag, int data_tag) {
  if (length_tag <= 0 || data_tag <= 0 || length_tag == data_tag) {
    state_->fail("data pair " + std::to_string(length_tag) + "/" + std::to_string(data_tag) +
                 ": tags must be two different positive numbers");
    return *this;
  }
  state_->data_pairs.emplace_back(length_tag, data_tag);
  return *this;
}

namespace {

using Open = detail::BuilderState::Open;

bool can_open(detail::BuilderState& s, const char* what) {
  if (s.open == Open::none) return true;
  s.fail(std::string(what) + " opened while another layout is open");
  return false;
}

}  // namespace

DictionaryBuilder& DictionaryBuilder::header() {
  if (can_open(*state_, "header")) state_->open = Open::header;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::trailer() {
  if (can_open(*state_, "trailer")) state_->open = Open::trailer;
  return *this;
}

// A type already defined is opened again and its new members follow the old ones; the name and
// admin flag of the later call are then ignored.
DictionaryBuilder& DictionaryBuilder::message(std::string_view msg_type, std::string_view name,
                                              bool admin) {
  if (!can_open(*state_, "message")) return *this;
  // The layout stays closed, so the members that follow fail too, but the error kept is still this
  // one.
  if (msg_type.empty()) {
    state_->fail("message " + std::string(name) + ": empty message type");
    return *this;
  }
  auto& v = state_->messages;
  const auto found = std::find_if(
      v.begin(), v.end(), [&](const detail::LayoutNode& m) { return m.msg_type == msg_type; });
  // Taken before push_back, which may invalidate found. For a new type, found is the end, so with
  // three messages the index is 3, exactly where the new one lands.
  state_->open_index = static_cast<std::size_t>(found - v.begin());
  if (found == v.end()) {
    v.push_back(detail::LayoutNode{std::string(msg_type), std::string(name), admin, {}});
  }
  state_->open = Open::message;
  return *this;
}

// Opens a component for members, or continues one of the same name. It is remembered by index, as
// its address may change when the list grows.
DictionaryBuilder& DictionaryBuilder::component(std::string_view name) {
  if (!can_open(*state_, "component")) return *this;
  auto& v = state_->components;
  const auto found =
      std::find_if(v.begin(), v.end(), [&](const auto& c) { return c.first == name; });
  state_->open_index = static_cast<std::size_t>(found - v.begin());
  if (found == v.end()) v.emplace_back(std::string(name), std::vector<detail::Node>());
  state_->open = Open::component;
  return *this;
}

DictionaryBuilder& DictionaryBuilder::end() {
  if (state_->open == Open::none) {
    state_->fail("end() with no layout open");
  } else if (!state_->groups.empty()) {
    state_->fail("end() with group " + std::to_string(state_->groups.back()->tag) + " open");
  }
  // Runs after a mistake as well, so the next layout can open normally.
  state_->groups.clear();
  state_->open = Open::none;
  return *this;
}

namespace {

// "group 802 of group 453 of message D", for the open layout or group.
std::string where(const detail::BuilderState& s, std::size_t groups) {
  std::string w;
  switch (s.open) {
    case Open::header:
      w = "header";
      break;
    case Open::trailer:
      w = "trailer";
      break;
    case Open::message:
      w = "message " + s.messages[s.open_index].msg_type;
      break;
    case Open::component:
      w = "component " + s.components[s.open_index].first;
      break;
    case Open::none:
      break;
  }
  // Innermost first: "group 802 of group 453 of message D".
  std::string out;
  for (std::size_t i = groups; i > 0; --i) {
    out += "group ";
    out += std::to_string(s.groups[i - 1]->tag);
    out += " of ";
  }
  out += w;
  return out;
}

// The open members, when tag may join them.
std::vector<detail::Node>* members_for(detail::BuilderState& s, const char* what, int tag) {
  std::vector<detail::Node>* members = s.open_members();
  if (members == nullptr) {
    s.fail(std::string(what) + " " + std::to_string(tag) + " outside any layout");
    return nullptr;
  }
  // Only the open level is searched, and only for tags added one by one. Repeats brought in by
  // use(), and tags that are not positive, are left to Checker.
  for (const detail::Node& n : *members) {
    if (n.tag == tag) {
      s.fail(where(s, s.groups.size()) + ": tag " + std::to_string(tag) + " given twice");
      return nullptr;
    }
  }
  return members;
}

}  // namespace

DictionaryBuilder& DictionaryBuilder::member(int tag, bool required) {
  if (std::vector<detail::Node>* members = members_for(*state_, "member", tag)) {
    members->push_back(detail::Node{tag, required, false, {}});
  }
  return *this;
}

DictionaryBuilder& DictionaryBuilder::group(int count_tag, bool required) {
  if (std::vector<detail::Node>* members = members_for(*state_, "group", count_tag)) {
    members->push_back(detail::Node{count_tag, required, true, {}});
    // The pointer stays good because additions go only to the innermost open group, so the list
    // holding this node cannot grow until the group is closed.
    state_->groups.push_back(&members->back());
  }
  return *this;
}

DictionaryBuilder& DictionaryBuilder::end_group() {
  if (state_->groups.empty()) {
    state_->fail("end_group() with no group open");
    return *this;
  }
  // Checked before the pop, so that where() still names this group. The group is closed even when
  // it is empty, which keeps later calls on the right level.
  if (state_->groups.back()->members.empty()) {
    state_->fail(where(*state_, state_->groups.size()) + ": no members");
  }
  state_->groups.pop_back();
  return *this;
}

// Copies the component's members into the open list as they are now; members added to the
// component later do not reach the places that used it before. Tags are not compared here, so a
// clash with existing members shows up only in build().
DictionaryBuilder& DictionaryBuilder::use(std::string_view component_name) {
  auto& v = state_->components;
  const auto found =
      std::find_if(v.begin(), v.end(), [&](const auto& c) { return c.first == component_name; });
  std::vector<detail::Node>* members = state_->open_members();
  if (found == v.end()) {
    state_->fail("component " + std::string(component_name) + " used before it is defined");
  } else if (members == nullptr) {
    state_->fail("component " + std::string(component_name) + " used outside any layout");
  } else if (members == &found->second) {
    state_->fail("component " + std::string(component_name) + " used inside itself");
  } else if (state_->open == Open::component &&
             &state_->components[state_->open_index] == &*found) {
    // A group of the component itself is open: copy before it grows.
    const std::vector<detail::Node> copy = found->second;
    members->insert(members->end(), copy.begin(), copy.end());
  } else {
    members->insert(members->end(), found->second.begin(), found->second.end());
  }
  return *this;
}

// Holds only mistakes found by the calls themselves; those found by build() appear in its result
// and are not stored here.
const std::string& DictionaryBuilder::error() const noexcept {
  return state_->error;
}

// Reports a single error: the one kept from the calls, else an open layout, else the first found
// in header, trailer and messages in definition order. Components are checked only through the
// copies that use() made, so one that is never used is not looked at.
DictionaryResult DictionaryBuilder::build() const {
  DictionaryResult result;
  std::string e = state_->error;
  if (e.empty() && state_->open != Open::none) e = "a layout is still open";
  // One checker for all layouts, so its table of 8192 marks is allocated only once.
  detail::Checker checker;
  if (e.empty()) e = checker.check(state_->header.members, "header");
  if (e.empty()) e = checker.check(state_->trailer.members, "trailer");
  for (const auto& m : state_->messages) {
    // Leaves before the assignment below could overwrite an error with the empty text of a correct
    // message.
    if (!e.empty()) break;
    e = checker.check(m.members, "message " + m.msg_type);
  }
  if (!e.empty()) {
    result.error = std::move(e);
    return result;
  }
  result.dictionary = state_->build();
  return result;
}

}  // namespace orvo::fix
