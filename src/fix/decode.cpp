// Wire bytes to a UniversalMessage: framing first, then the fields in order, repeating groups
// rebuilt from the message type's layout.
//
// Three steps. The body's fields are read into tokens in a scratch copy (decode_tokenizer.h).
// The fields are then walked against the dictionary's layouts (groups, repeats, misplaced
// fields), which writes each group's fields as the sources of a one-step build. Last the message
// is built from them with UniversalMessage::assignFields, or, for a message of a shape the thread
// has kept, the values go straight into the caller's fields (see Shapes).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fix/decode_tokenizer.h"
#include "fix/dictionary_data.h"
#include "fix/field_scan.h"
#include "fix/small_vector.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"
#include "platform/thread_cache.h"

namespace orvo::fix {

namespace {

using detail::kPad;
using detail::Token;
using detail::tokenize;
using detail::Tokens;

// The plan: one step per field, in wire order. A step's code is its tag above its kind.
enum Kind : unsigned { kText = 0, kBinary = 1, kList = 2, kEntry = 3, kEnd = 4 };

// No member is a 64-bit integer: a step written then cannot be the list's own size.
struct Step {
  std::uint32_t tag;
  std::uint32_t kind;
  std::uint32_t token;  // of a field or a list's count
};

using Plan = detail::SmallVector<Step, 160>;  // 1.9 KiB

Step step(int tag, Kind kind, std::size_t token) noexcept {
  return Step{static_cast<std::uint32_t>(tag), kind, static_cast<std::uint32_t>(token)};
}
Kind kind_of(const Step& s) noexcept {
  return static_cast<Kind>(s.kind);
}

// A list of trivially copyable elements whose first N take no allocation and are not
// initialised: the sources below are written before they are read.
template <class T, std::size_t N>
class Buffer {
 public:
  static_assert(std::is_trivially_copyable_v<T>, "grown by a copy of the bytes");
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::size_t size() const noexcept { return size_; }
  T* data() noexcept { return data_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  T& add() {
    if (size_ == capacity_) grow();
    return data_[size_++];
  }

 private:
  void grow() {
    auto bigger = std::make_unique<T[]>(2 * capacity_);
    std::memcpy(static_cast<void*>(bigger.get()), data_, size_ * sizeof(T));
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ *= 2;
  }

  alignas(T) unsigned char local_[N * sizeof(T)];
  std::unique_ptr<T[]> heap_;
  T* data_ = reinterpret_cast<T*>(local_);
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

// The sources of assignFields (see UniversalFieldSource) as the walk finds the fields, so that
// no second pass over the plan is needed for a message built anew. Each depth of nesting has its
// own list of sources: an entry's nested entries go one level deeper, so that every group's
// fields stand together, in wire order. Places until the walk ends, as the lists may move while
// they grow; pointers after finish.
class Built {
 public:
  struct Level {
    Buffer<UniversalFieldSource, 48> fields;
    Buffer<UniversalFieldSources, 16> entries;  // of the lists one level up
    Buffer<std::size_t, 16> first;              // each entry's first field among fields
  };

  // The sources at depth; one deeper than any so far only after entry_start.
  Level& level(std::size_t depth) noexcept {
    return depth < kInline ? inline_[depth] : *deeper_[depth - kInline];
  }

  // A field of a group whose level is at, t's value a text or bytes.
  static void field(Level& at, const Token& t, const char* text) {
    at.fields.add() = UniversalFieldSource{std::string_view(text + t.at, t.value - t.at - 1),
                                           t.binary ? IField::TYPE_BINARY : IField::TYPE_STRING,
                                           std::string_view(text + t.value, t.size), nullptr, 0};
  }
  // A list of the group at depth, t its count field; returns what list_end takes.
  std::size_t list(std::size_t depth, const Token& t, const char* text) {
    Level& l = level(depth);
    const std::size_t place = l.fields.size();
    l.fields.add() = UniversalFieldSource{std::string_view(text + t.at, t.value - t.at - 1),
                                          IField::TYPE_LIST, std::string_view(), nullptr, 0};
    lists_.add() = List{depth, place, depth + 1 < levels_ ? level(depth + 1).entries.size() : 0};
    return lists_.size() - 1;
  }
  // An entry whose fields are at depth begins; returns what entry_end takes.
  std::size_t entry_start(std::size_t depth) {
    if (depth == levels_) {
      if (depth >= kInline) deeper_.push_back(std::make_unique<Level>());
      ++levels_;
    }
    return level(depth).fields.size();
  }
  void entry_end(std::size_t depth, std::size_t first) {
    Level& l = level(depth);
    l.first.add() = first;
    l.entries.add() = UniversalFieldSources{nullptr, l.fields.size() - first};
  }
  // The list that list(...) returned at is complete.
  void list_end(std::size_t at) {
    const List& list = lists_[at];
    const std::size_t entries = list.depth + 1 < levels_ ? level(list.depth + 1).entries.size() : 0;
    level(list.depth).fields[list.place].entryCount = entries - list.first;
  }

  // Pointers in place of places: the message's sources, top() of them.
  const UniversalFieldSource* finish() {
    for (std::size_t d = 1; d < levels_; ++d) {
      Level& l = level(d);
      for (std::size_t i = 0; i < l.entries.size(); ++i) {
        l.entries[i].fields = l.fields.data() + l.first[i];
      }
    }
    for (std::size_t i = 0; i < lists_.size(); ++i) {
      const List& list = lists_[i];
      UniversalFieldSource& s = level(list.depth).fields[list.place];
      if (s.entryCount != 0) s.entries = level(list.depth + 1).entries.data() + list.first;
    }
    return level(0).fields.data();
  }
  std::size_t top() noexcept { return level(0).fields.size(); }
  // The steps of the plan of the same walk: each source, entry and list end.
  std::size_t steps() noexcept {
    std::size_t n = lists_.size();
    for (std::size_t d = 0; d < levels_; ++d) n += level(d).fields.size() + level(d).entries.size();
    return n;
  }

 private:
  struct List {
    std::size_t depth;  // of the group holding it
    std::size_t place;  // among that level's fields
    std::size_t first;  // of its entries, one level deeper
  };
  static constexpr std::size_t kInline = 2;

  Level inline_[kInline];
  std::vector<std::unique_ptr<Level>> deeper_;
  std::size_t levels_ = 1;
  Buffer<List, 8> lists_;
};

// The tags one group (the message, or one entry) holds so far, for repeats: a bit per tag's low
// eight bits, and on a hit a look through the group's sources.
class Seen {
 public:
  // A group whose sources start at first among level's.
  Seen(std::size_t first, std::size_t depth, Built::Level& level) noexcept
      : first_(first), depth_(depth), level_(level) {}

  // The group's nesting: 0 for the message, 1 for an entry of one of its lists, and so on.
  std::size_t depth() const noexcept { return depth_; }
  // Where its sources go.
  Built::Level& level() const noexcept { return level_; }

  // Adds tag, named name; false when the group holds it already.
  bool add(int tag, std::string_view name) noexcept {
    const auto bit = static_cast<unsigned>(tag) & 0xFFu;
    std::uint64_t& word = bits_[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if ((word & mask) != 0 && holds(name)) return false;
    word |= mask;
    return true;
  }

 private:
  // Whether the group's sources name it; its lists' entries are a level deeper.
  bool holds(std::string_view name) const noexcept {
    for (std::size_t i = first_; i < level_.fields.size(); ++i) {
      if (level_.fields[i].name == name) return true;
    }
    return false;
  }

  std::uint64_t bits_[4] = {};
  std::size_t first_;
  std::size_t depth_;
  Built::Level& level_;
};

// Walks the tokens against the layouts and writes the sources, and the plan where one is given.
class Walker {
 public:
  Walker(const Tokens& tokens, std::size_t first, const Result& scanned, const char* text,
         const detail::DictionaryData& d, const DecodeOptions& options, Plan* plan, Built& built)
      : tokens_(tokens),
        next_(first),
        scanned_(scanned),
        text_(text),
        d_(d),
        options_(options),
        refusing_(options.unknown_fields == Unknown::refuse ||
                  options.user_defined_fields == Unknown::refuse),
        staying_(options.unknown_in_group == UnknownInGroup::stay_in_entry),
        plan_(plan),
        built_(built) {}

  const Result& error() const noexcept { return error_; }
  bool failed() const noexcept { return !error_; }

  // Whether a field is left; at the end of the tokens, a malformed field's fault becomes the
  // walk's.
  bool peek() noexcept {
    if (next_ < tokens_.size()) return true;
    if (!scanned_ && !failed()) error_ = scanned_;
    return false;
  }
  const Token& token() const noexcept { return tokens_[next_]; }
  int tag() const noexcept { return tokens_[next_].tag; }
  std::string_view name() const noexcept {
    const Token& t = token();
    return std::string_view(text_ + t.at, t.value - t.at - 1);
  }

  bool fail(Error e) noexcept {
    error_ = Result{e, token().at, token().tag};
    return false;
  }

  // Puts the current field into the group that seen stands for. False for a repeat.
  [[gnu::always_inline]] bool store(Seen& seen) {
    if (refusing_ && refuses(tag())) return fail(Error::unknown_field);
    if (!seen.add(tag(), name())) return fail(Error::repeated_tag);
    if (plan_ != nullptr) plan_->push_back(step(tag(), token().binary ? kBinary : kText, next_));
    Built::field(seen.level(), token(), text_);
    ++next_;
    return true;
  }

  // The current field is the count of group layout g, in the group that seen stands for; reads
  // its entries. False on a fault.
  bool read_group(Seen& seen, const Layout& g) {
    std::size_t count = 0;
    const Token& count_token = token();
    if (!detail::parse_count(std::string_view(text_ + count_token.value, count_token.size),
                             count)) {
      return fail(Error::bad_group_count);
    }
    if (!seen.add(count_token.tag, name())) return fail(Error::repeated_tag);
    if (plan_ != nullptr) plan_->push_back(step(count_token.tag, kList, next_));
    const std::size_t list = built_.list(seen.depth(), count_token, text_);
    ++next_;
    std::size_t entries = 0;
    const int delimiter = g.delimiter();
    const Layout* opening = g.members().front().group;  // a group may open with a group
    while (peek() && tag() == delimiter) {
      if (++entries > count) break;
      if (plan_ != nullptr) plan_->push_back(step(0, kEntry, 0));
      const std::size_t first = built_.entry_start(seen.depth() + 1);
      Seen fields(first, seen.depth() + 1, built_.level(seen.depth() + 1));
      if (!(opening != nullptr ? read_group(fields, *opening) : store(fields))) return false;
      while (peek() && tag() != delimiter) {
        // One lookup for both questions: whether the field belongs here, and whether it opens
        // a group (a member data field's length field belongs too).
        const Member* m = detail::DictionaryData::member(g, tag());
        if (m == nullptr && !d_.accepts(g, tag())) {
          // A refused field is the fault, not the group it would have cut short.
          if (refusing_ && refuses(tag())) return fail(Error::unknown_field);
          if (!staying_ || d_.field(tag()) != nullptr) break;
        }
        if (!(m != nullptr && m->group != nullptr ? read_group(fields, *m->group)
                                                  : store(fields))) {
          return false;
        }
      }
      if (failed()) return false;
      built_.entry_end(fields.depth(), first);
    }
    if (failed()) return false;
    if (entries != count) {
      error_ = Result{Error::group_count_mismatch, count_token.at, count_token.tag};
      return false;
    }
    if (plan_ != nullptr) plan_->push_back(step(0, kEnd, 0));
    built_.list_end(list);
    return true;
  }

 private:
  bool refuses(int tag) const noexcept {
    if (d_.field(tag) != nullptr) return false;
    return (is_user_defined_tag(tag) ? options_.user_defined_fields : options_.unknown_fields) ==
           Unknown::refuse;
  }

  const Tokens& tokens_;
  std::size_t next_;
  const Result& scanned_;
  const char* text_;
  const detail::DictionaryData& d_;
  const DecodeOptions& options_;
  const bool refusing_;  // some unknown fields are refused
  const bool staying_;   // unknown fields stay in a group's entry
  Plan* plan_;
  Built& built_;
  Result error_;
};

// Carries out plan[i, ...) on group up to the end of the group (the next entry or list end, or
// the plan's end); returns where it stopped. A list is set empty and each entry put blank, then
// filled where the list keeps it: put and the list setter copy what they are given.
template <class Group>
std::size_t carry_out(const Plan& plan, std::size_t i, const Tokens& tokens, const char* text,
                      Group& group) {
  while (i < plan.size()) {
    const Kind kind = kind_of(plan[i]);
    if (kind >= kEntry) break;
    const Token& t = tokens[plan[i].token];
    const char* name = text + t.at;
    ++i;
    if (kind != kList) {
      if (kind == kText) {
        group.Group::setValue(name, text + t.value);
      } else {
        group.Group::setValueBinary(name, text + t.value, static_cast<int>(t.size));
      }
    } else {
      {
        const UniversalFieldGroupList none;
        group.Group::setValue(name, &none);
      }
      auto* list = const_cast<UniversalFieldGroupList*>(
          static_cast<const UniversalFieldGroupList*>(group.Group::getValueList(name)));
      const UniversalFieldGroup blank;
      for (bool first = true; i < plan.size() && kind_of(plan[i]) == kEntry; first = false) {
        list->put(&blank);
        // The list's cursor stays on its last entry, so the next one is the one just put.
        const IFieldGroup* last = first ? list->getFirst() : list->getNext();
        i = carry_out(
            plan, i + 1, tokens, text,
            *const_cast<UniversalFieldGroup*>(static_cast<const UniversalFieldGroup*>(last)));
      }
      if (i < plan.size()) ++i;  // the list's end
      list->getFirst();
    }
  }
  // Cursors on the first field and entry, as in a copy: a message made from a kept shape is one.
  group.Group::getFirst();
  return i;
}

// A whole plan (every list closed) as the sources of assignFields: each group's fields together
// in wire order, the message's first, each list's entries together.
class PlanSources {
 public:
  static constexpr std::uint32_t kNoToken = ~std::uint32_t{0};  // a list's

  // Counts what each group and list holds.
  explicit PlanSources(const Plan& plan) {
    groups_.push_back(Group{0, 0, 0});
    open_groups_.push_back(0);
    // The innermost group's count in a register, written back when another group opens.
    std::uint32_t group = 0;
    std::uint32_t count = 0;
    for (const Step& s : plan) {
      const Kind kind = kind_of(s);
      if (kind <= kBinary) {
        ++count;
        continue;
      }
      if (kind == kList) {
        groups_[group].count = count + 1;
        open_lists_.push_back(static_cast<std::uint32_t>(lists_.size()));
        lists_.push_back(List{0, 0, 0});
        open_groups_.push_back(kNoGroup);
        group = kNoGroup;
      } else if (kind == kEntry) {
        if (group != kNoGroup) groups_[group].count = count;
        group = static_cast<std::uint32_t>(groups_.size());
        open_groups_[open_groups_.size() - 1] = group;
        groups_.push_back(Group{0, 0, 0});
        ++lists_[open_lists_[open_lists_.size() - 1]].entries;
      } else {
        if (group != kNoGroup) groups_[group].count = count;
        close();
        group = innermost();
      }
      count = group != kNoGroup ? groups_[group].count : 0;
    }
    if (group != kNoGroup) groups_[group].count = count;
    for (Group& g : groups_) {
      g.offset = fields_;
      fields_ += g.count;
    }
    for (List& l : lists_) {
      l.offset = entries_;
      entries_ += l.entries;
    }
  }

  std::uint32_t fields() const noexcept { return fields_; }
  std::uint32_t entries() const noexcept { return entries_; }
  std::uint32_t top() const noexcept { return groups_[0].count; }

  // Writes the sources at sources and the lists' entries at entries, with fields() and entries()
  // room, and with token_of the token of each source's value. Names and values point into text.
  void write(const Plan& plan, const Tokens& tokens, const char* text,
             UniversalFieldSource* sources, UniversalFieldSources* entries,
             std::uint32_t* token_of) {
    // Where the innermost group's next source goes; the outer groups' on the stack.
    std::uint32_t at = 0;
    detail::SmallVector<std::uint32_t, 16> outer;
    detail::SmallVector<UniversalFieldSources*, 16> list_entries;  // the next entry's, by depth
    std::uint32_t next_group = 1;
    std::uint32_t next_list = 0;
    for (const Step& s : plan) {
      const Kind kind = kind_of(s);
      const Token& t = tokens[s.token];
      if (kind <= kBinary) {
        new (sources + at)
            UniversalFieldSource{std::string_view(text + t.at, t.value - t.at - 1),
                                 kind == kText ? IField::TYPE_STRING : IField::TYPE_BINARY,
                                 std::string_view(text + t.value, t.size), nullptr, 0};
        if (token_of != nullptr) token_of[at] = s.token;
        ++at;
      } else if (kind == kList) {
        const List& l = lists_[next_list++];
        new (sources + at) UniversalFieldSource{std::string_view(text + t.at, t.value - t.at - 1),
                                                IField::TYPE_LIST, std::string_view(),
                                                entries + l.offset, l.entries};
        if (token_of != nullptr) token_of[at] = kNoToken;
        outer.push_back(at + 1);
        list_entries.push_back(entries + l.offset);
      } else if (kind == kEntry) {
        const Group& g = groups_[next_group++];
        *list_entries[list_entries.size() - 1]++ =
            UniversalFieldSources{sources + g.offset, g.count};
        at = g.offset;
      } else {
        at = outer[outer.size() - 1];
        outer.resize_uninitialized(outer.size() - 1);
        list_entries.resize_uninitialized(list_entries.size() - 1);
      }
    }
  }

  // f(first, count) for each group's sources.
  template <class F>
  void each_group(F&& f) const {
    for (const Group& g : groups_) f(g.offset, g.count);
  }

 private:
  static constexpr std::uint32_t kNoGroup = ~std::uint32_t{0};  // a list before its first entry
  struct Group {
    std::uint32_t count;   // fields
    std::uint32_t offset;  // of the first among the sources
    std::uint32_t filled;
  };
  struct List {
    std::uint32_t entries;
    std::uint32_t offset;  // of the first among the entries
    std::uint32_t filled;
  };

  std::uint32_t innermost() const noexcept { return open_groups_[open_groups_.size() - 1]; }
  void close() noexcept {
    open_groups_.resize_uninitialized(open_groups_.size() - 1);
    open_lists_.resize_uninitialized(open_lists_.size() - 1);
  }

  detail::SmallVector<Group, 32> groups_;
  detail::SmallVector<List, 16> lists_;
  detail::SmallVector<std::uint32_t, 16> open_groups_;  // innermost last
  detail::SmallVector<std::uint32_t, 16> open_lists_;
  std::uint32_t fields_ = 0;
  std::uint32_t entries_ = 0;
};

// Makes out from the sources the walk wrote, in one step per group.
void assign_built(Built& built, UniversalMessage& out) {
  const UniversalFieldSource* sources = built.finish();
  out.assignFields(sources, built.top());
}

// Messages of one shape (the same fields in the same order, the same lists with as many
// entries) come again and again on a session. A thread keeps the last few shapes it saw more
// than once, each as the sources of its message in the order its groups keep their fields, with
// the token each value comes from. A message whose fields have the tags of a kept shape's, read
// with the same dictionary, of the same type and with the same counts, is laid out as that shape:
// walking the layouts again would give the same plan. Its values then go straight into out's
// own fields where out holds a message of that shape (allocating nothing for values that fit
// inside them), else into a message made in one step. Session messages are left out (a Logon's
// password is kept nowhere), and so are large messages.
class Shapes {
 public:
  static constexpr std::size_t kMaxSteps = 512;
  static constexpr std::size_t kMaxBytes = 16384;

  // What tells shapes apart at a glance: the tables and the tags.
  static std::uint64_t hash_of(std::uint64_t dictionary, const Tokens& tokens) noexcept {
    std::uint64_t h = dictionary;
    for (const Token& t : tokens) h = h * 0x9E3779B97F4A7C15ull + static_cast<std::uint32_t>(t.tag);
    return h;
  }

  // Makes out from a kept shape of the tokens, if there is one; hash is hash_of theirs.
  bool make_kept(std::uint64_t dictionary, std::uint64_t hash, const Tokens& tokens,
                 const char* text, UniversalMessage& out) {
    ++clock_;
    for (Shape& shape : shapes_) {
      if (!shape.ready || shape.hash != hash || shape.dictionary != dictionary ||
          !same(shape, tokens, text)) {
        continue;
      }
      shape.used = clock_;
      UniversalFieldSource* sources = shape.sources.data();
      const std::uint32_t* token_of = shape.token_of.data();
      for (std::size_t i = 0, n = shape.sources.size(); i < n; ++i) {
        if (token_of[i] == PlanSources::kNoToken) continue;
        const Token& t = tokens[token_of[i]];
        sources[i].value = std::string_view(text + t.value, t.size);
      }
      if (!out.assignInPlace(sources, shape.top)) out.assignFields(sources, shape.top);
      return true;
    }
    return false;
  }

  // Builds out from the sources that the tokens were walked into, keeping its shape when it came
  // lately; plan_of(plan) walks them again for their plan, which a shape is made from.
  template <class PlanOf>
  void make(std::uint64_t dictionary, std::uint64_t hash, Built& built, PlanOf&& plan_of,
            const Tokens& tokens, const char* text, UniversalMessage& out) {
    Shape* least = &shapes_[0];
    for (Shape& shape : shapes_) {
      if (shape.used < least->used) least = &shape;
    }
    // A kept shape in use stays: more shapes than are kept, taking turns, would otherwise each
    // replace another and cost more than building each message alone.
    if (!seen_before(hash) || (least->ready && clock_ - least->used < kStale)) {
      assign_built(built, out);
      return;
    }
    Plan plan;
    plan_of(plan);
    Shape& shape = *least;
    shape.used = clock_;
    shape.ready = false;  // until made: making it may throw
    shape.dictionary = dictionary;
    shape.hash = hash;
    shape.tags.clear();
    for (const Token& t : tokens) shape.tags.push_back(t.tag);
    // The values that decide the layout: the message type (the second token) and the counts.
    shape.deciding.clear();
    shape.values.clear();
    const auto decides = [&](std::uint32_t token) {
      shape.deciding.push_back(token);
      shape.values.append(text + tokens[token].value, tokens[token].size);
    };
    decides(1);
    for (const Step& s : plan) {
      if (kind_of(s) == kList) decides(s.token);
    }
    PlanSources plan_sources(plan);
    shape.sources.assign(plan_sources.fields(), UniversalFieldSource{});
    shape.entries.assign(plan_sources.entries(), UniversalFieldSources{});
    shape.token_of.assign(plan_sources.fields(), 0);
    plan_sources.write(plan, tokens, text, shape.sources.data(), shape.entries.data(),
                       shape.token_of.data());
    // The names kept with the shape, not in the scratch text.
    std::size_t bytes = 0;
    for (const UniversalFieldSource& f : shape.sources) bytes += f.name.size();
    shape.names.resize(bytes);
    bytes = 0;
    for (UniversalFieldSource& f : shape.sources) {
      shape.names.replace(bytes, f.name.size(), f.name.data(), f.name.size());
      f.name = std::string_view(shape.names.data() + bytes, f.name.size());
      bytes += f.name.size();
    }
    // Each group's sources in the order the group keeps its fields, by name.
    std::vector<std::pair<UniversalFieldSource, std::uint32_t>> group;
    plan_sources.each_group([&](std::uint32_t first, std::uint32_t count) {
      group.clear();
      for (std::uint32_t i = first; i < first + count; ++i) {
        group.emplace_back(shape.sources[i], shape.token_of[i]);
      }
      std::sort(group.begin(), group.end(),
                [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
      for (std::uint32_t i = 0; i < count; ++i) {
        shape.sources[first + i] = group[i].first;
        shape.token_of[first + i] = group[i].second;
      }
    });
    shape.top = plan_sources.top();
    shape.ready = true;
    out.assignFields(shape.sources.data(), shape.top);
  }

 private:
  struct Shape {
    std::uint64_t dictionary = 0;         // the tables' id
    std::uint64_t hash = 0;               // hash_of the tokens
    std::vector<int> tags;                // of the tokens, in order
    std::vector<std::uint32_t> deciding;  // the tokens whose values decide the layout
    std::string values;                   // their values, one after the other
    // The message's sources (see PlanSources), each group's by name; the values are the last
    // message's, the names held in names.
    std::vector<UniversalFieldSource> sources;
    std::vector<UniversalFieldSources> entries;
    std::vector<std::uint32_t> token_of;  // of each source's value
    std::string names;
    std::uint32_t top = 0;   // the message's own fields among the sources
    std::uint64_t used = 0;  // when last used, for replacing the least used
    bool ready = false;
  };
  static constexpr std::size_t kShapes = 8;
  static constexpr std::size_t kRecent = 16;
  static constexpr std::uint64_t kStale = 32;  // decodings since a kept shape's last use

  static bool same(const Shape& shape, const Tokens& tokens, const char* text) noexcept {
    if (shape.tags.size() != tokens.size()) return false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (shape.tags[i] != tokens[i].tag) return false;
    }
    std::size_t at = 0;
    for (const std::uint32_t token : shape.deciding) {
      const Token& t = tokens[token];
      if (shape.values.compare(at, t.size, text + t.value, t.size) != 0) return false;
      at += t.size;
    }
    return at == shape.values.size();
  }

  // Whether the shape came lately; remembers it otherwise.
  bool seen_before(std::uint64_t hash) noexcept {
    for (const std::uint64_t h : recent_) {
      if (h == hash) return true;
    }
    recent_[next_recent_++ % kRecent] = hash;
    return false;
  }

  Shape shapes_[kShapes];
  std::uint64_t clock_ = 0;
  std::uint64_t recent_[kRecent] = {};
  std::size_t next_recent_ = 0;
};

Shapes& thread_shapes() {
  return orvo::detail::thread_cache<Shapes>();
}

// The value of the field at pos, which check_frame has seen to be there.
std::string_view value_at(std::string_view wire, std::size_t pos) {
  const std::size_t eq = wire.find('=', pos);
  const std::size_t soh = wire.find(detail::kSoh, eq);
  return wire.substr(eq + 1, soh - eq - 1);
}

// The options in four bits, for telling kept shapes apart: a shape read with some choices is
// not one read with others.
std::uint64_t bits_of(const DecodeOptions& o) noexcept {
  return (o.unknown_fields == Unknown::refuse ? 1u : 0u) |
         (o.user_defined_fields == Unknown::refuse ? 2u : 0u) |
         (o.unknown_messages == Unknown::refuse ? 4u : 0u) |
         (o.unknown_in_group == UnknownInGroup::stay_in_entry ? 8u : 0u);
}

// Walks the fields after 8 and 35 against the message's layout (null: none known) into built, and
// into plan where one is given: the usual walk writes no plan, which only a fault's partial
// message and a shape to keep are made from. Groups found by their count tag alone go to
// loose_groups. Returns the fault, or none.
Result walk(const Tokens& tokens, const Result& scanned, const char* text,
            const Dictionary& dictionary, const detail::DictionaryData& d,
            const DecodeOptions& options, const Layout* layout, Plan* plan, Built& built,
            std::vector<const Layout*>& loose_groups) {
  Built::Level& level = built.level(0);
  Seen top(0, 0, level);
  top.add(8, "8");
  top.add(35, "35");
  Built::field(level, tokens[0], text);
  Built::field(level, tokens[1], text);
  if (plan != nullptr) {
    plan->push_back(step(8, kText, 0));
    plan->push_back(step(35, kText, 1));
  }
  Walker in(tokens, 2, scanned, text, d, options, plan, built);
  const Layout& header = dictionary.header();
  const Layout& trailer = dictionary.trailer();
  while (in.peek()) {
    const int tag = in.tag();
    const Member* m = layout != nullptr ? detail::DictionaryData::member(*layout, tag) : nullptr;
    if (m == nullptr) {
      if (const auto* facts = d.facts_of(tag)) {
        if (facts->header >= 0) m = &header.members()[static_cast<std::size_t>(facts->header)];
        if (facts->trailer >= 0) m = &trailer.members()[static_cast<std::size_t>(facts->trailer)];
      }
    }
    const Layout* group = m != nullptr ? m->group : nullptr;
    if (group == nullptr && m == nullptr && layout == nullptr) {
      group = dictionary.any_group(tag);
      if (group != nullptr) loose_groups.push_back(group);
    }
    if (group != nullptr) {
      if (!in.read_group(top, *group)) break;
      continue;
    }
    // A group's field outside its group cannot be told from the group on the way back.
    if (m == nullptr && ((layout != nullptr && layout->is_nested_only(tag)) ||
                         header.is_nested_only(tag) || trailer.is_nested_only(tag))) {
      in.fail(Error::misplaced_group_field);
      break;
    }
    if (!in.store(top)) break;
  }
  return in.error();
}

}  // namespace

Result decode(std::string_view wire, const Dictionary& dictionary, UniversalMessage& out) {
  return decode(wire, dictionary, DecodeOptions{}, out);
}

Result decode(std::string_view wire, const Dictionary& dictionary, const DecodeOptions& options,
              UniversalMessage& out) {
  // out keeps what it holds until the message is known: a message of a kept shape goes into
  // out's own fields, which costs no allocation when out holds one of that shape already.
  const auto failed = [&out](Result r) {
    out = UniversalMessage();
    return r;
  };
  std::size_t size = 0;
  Result framing = check_frame(wire, size);
  if (!framing) return failed(framing);
  if (size != wire.size()) return failed(Result{Error::trailing_bytes, size, 0});

  const detail::DictionaryData& d = detail::DictionaryAccess::tables(dictionary);
  const std::string_view begin_string = value_at(wire, 0);
  if (!d.begin_string.empty() && begin_string != d.begin_string) {
    return failed(Result{Error::bad_begin_string, 0, 8});
  }
  const std::size_t body_end = size - 7;  // "10=ddd<SOH>"
  const std::size_t body_start = wire.find(detail::kSoh, begin_string.size() + 3) + 1;
  // 35 is the first body field: check_frame saw "35=".
  std::size_t pos = body_start + 3;
  std::string_view type;
  if (const Error e = detail::scan_value(wire.substr(0, body_end), pos, type); e != Error::none) {
    failed(Result{});
    out.setValue("8", std::string(begin_string).c_str());
    return Result{e, body_start, 35};
  }
  if (begin_string.find('\0') != std::string_view::npos) {
    return failed(Result{Error::text_contains_nul, 0, 8});
  }
  if (type.find('\0') != std::string_view::npos) {
    return failed(Result{Error::text_contains_nul, body_start, 35});
  }

  // The copy that the names and values are read from, as C strings.
  detail::SmallVector<char, 2048> scratch;
  scratch.resize_uninitialized(body_end + kPad);
  char* text = scratch.begin();
  std::memcpy(text, wire.data(), body_end);
  std::memset(text + body_end, 0, kPad);
  Tokens tokens;
  // 8 and 35 as the first two fields.
  text[1] = '\0';
  text[begin_string.size() + 2] = '\0';
  tokens.push_back(Token{8, 0, 2, static_cast<std::uint32_t>(begin_string.size()), false});
  text[body_start + 2] = '\0';
  text[pos - 1] = '\0';
  tokens.push_back(Token{35, static_cast<std::uint32_t>(body_start),
                         static_cast<std::uint32_t>(body_start + 3),
                         static_cast<std::uint32_t>(type.size()), false});
  const Result scanned = tokenize(text, pos, body_end, d, tokens);
  const bool small = body_end <= Shapes::kMaxBytes;
  const std::uint64_t tables = d.id << 4 | bits_of(options);
  const std::uint64_t hash = small ? Shapes::hash_of(tables, tokens) : 0;
  if (scanned && small && thread_shapes().make_kept(tables, hash, tokens, text, out)) {
    return Result{};
  }
  // out is made whole by one assignFields below, or emptied before a fault's fields are set.

  const Layout* layout = dictionary.message(type);
  if (layout == nullptr && options.unknown_messages == Unknown::refuse) {
    out = UniversalMessage();
    Plan plan;
    plan.push_back(step(8, kText, 0));
    plan.push_back(step(35, kText, 1));
    carry_out(plan, 0, tokens, text, out);
    return Result{Error::unknown_msg_type, body_start, 35};
  }
  std::vector<const Layout*> loose_groups;  // groups found by count tag alone
  const auto walk_again = [&](Plan& plan) {
    Built again;
    std::vector<const Layout*> loose;
    walk(tokens, scanned, text, dictionary, d, options, layout, &plan, again, loose);
  };
  Built built;
  if (const Result walked =
          walk(tokens, scanned, text, dictionary, d, options, layout, nullptr, built, loose_groups);
      !walked) {
    out = UniversalMessage();
    Plan plan;
    walk_again(plan);
    carry_out(plan, 0, tokens, text, out);  // what was read before the fault
    return walked;
  }
  if (layout != nullptr && !layout->admin() && built.steps() <= Shapes::kMaxSteps && small) {
    thread_shapes().make(tables, hash, built, walk_again, tokens, text, out);
    return Result{};
  }
  assign_built(built, out);
  // Without a layout, a loose group's members may still not stand beside it.
  if (!loose_groups.empty()) {
    for (const IField* f = out.getFirst(); f != nullptr; f = out.getNext()) {
      int tag = 0;
      const char* name = f->getName();
      const auto r = std::from_chars(name, name + std::strlen(name), tag);
      if (r.ec != std::errc() || *r.ptr != '\0') continue;
      for (const Layout* g : loose_groups) {
        if (d.accepts(*g, tag) || g->is_nested_only(tag)) {
          return Result{Error::misplaced_group_field, 0, tag};
        }
      }
    }
    out.getFirst();
  }
  return Result{};
}

namespace {

// A FIXT.1.1 message's built-in dictionary: the session one for a session message, else the
// application dictionary of its ApplVerID (1128), FIX 5.0 SP2 when it names none built in.
const Dictionary& fixt_dictionary(std::string_view wire) {
  const Dictionary& session = Dictionary::fixt11();
  FieldReader reader(wire, session);
  std::string_view msg_type;
  std::string_view appl_ver_id;
  for (FieldView f; reader.next(f);) {
    if (f.tag == 35) {
      msg_type = f.value;
    } else if (f.tag == 1128) {
      appl_ver_id = f.value;
    } else if (f.tag > 9 && !session.is_header_tag(f.tag)) {
      break;
    }
  }
  if (session.message(msg_type) != nullptr) return session;
  const Dictionary* application = Dictionary::builtin_application(appl_ver_id);
  return application != nullptr && application->begin_string() == session.begin_string()
             ? *application
             : Dictionary::fix50sp2();
}

}  // namespace

Result decode(std::string_view wire, UniversalMessage& out) {
  return decode(wire, DecodeOptions{}, out);
}

Result decode(std::string_view wire, const DecodeOptions& options, UniversalMessage& out) {
  const std::size_t soh = wire.find(detail::kSoh);
  const Dictionary* d =
      wire.size() > 2 && wire.compare(0, 2, "8=") == 0 && soh != std::string_view::npos
          ? Dictionary::builtin(wire.substr(2, soh - 2))
          : nullptr;
  if (d == &Dictionary::fixt11()) d = &fixt_dictionary(wire);
  if (d == nullptr) {
    out = UniversalMessage();
    std::size_t size = 0;
    const Result framing = check_frame(wire, size);
    return framing ? Result{Error::bad_begin_string, 0, 8} : framing;
  }
  return decode(wire, *d, options, out);
}

}  // namespace orvo::fix
