// The tables behind a Dictionary, and the state of a DictionaryBuilder (internal).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvo/fix/dictionary.h"

namespace orvo::fix::detail {

struct DictionaryData {
  // Never the same for two tables, even once one is gone: what the decoder keeps of a message
  // names the tables it was read with by it.
  const std::uint64_t id = next_id();
  std::string begin_string;
  std::vector<FieldInfo> fields;  // by tag
  // What the codec asks of a tag on every field, in one place: by tag.
  struct TagFacts {
    std::int32_t field = -1;      // index into fields
    std::int16_t header = -1;     // position in the header layout
    std::int16_t trailer = -1;    // position in the trailer layout
    std::int32_t length_tag = 0;  // for a data field
    std::int32_t data_tag = 0;    // for a length field
  };
  std::vector<TagFacts> facts;                           // by tag, for the tags below its size
  std::vector<std::pair<int, TagFacts>> large_facts;     // the tags above those, by tag
  std::vector<std::pair<std::string, int>> tag_by_name;  // by name
  std::vector<std::unique_ptr<Layout>> layouts;          // every layout, owned; addresses stay
  const Layout* header = nullptr;
  const Layout* trailer = nullptr;
  std::vector<const Layout*> messages;                         // in definition order
  std::vector<std::pair<std::string, const Layout*>> by_type;  // by msg_type
  // The one-character types (most of them) by their character, without a search.
  const Layout* by_char_type[128] = {};
  std::unordered_map<int, const Layout*> any_group;
  // The fields' enumerations, by tag, each in the order given.
  struct Value {
    int tag;
    std::string value;
    std::string name;
  };
  std::vector<Value> values;

  // The densest table for the usual tags, and no table that grows with a venue's largest tag.
  static constexpr int kDenseTags = 8192;

  const FieldInfo* field(int tag) const noexcept {
    const TagFacts* f = facts_of(tag);
    return f == nullptr || f->field < 0 ? nullptr : &fields[static_cast<std::size_t>(f->field)];
  }

  const TagFacts* facts_of(int tag) const noexcept {
    if (tag > 0 && static_cast<std::size_t>(tag) < facts.size()) {
      return &facts[static_cast<std::size_t>(tag)];
    }
    return large_facts.empty() ? nullptr : large_facts_of(tag);
  }
  const TagFacts* large_facts_of(int tag) const noexcept;
  TagFacts& facts_to_fill(int tag);  // building: tag's entry, made if new

  // Layout::find itself, inline for the codec, which asks it for nearly every field: by the
  // layout's table of the usual tags, else by a search of its sorted index.
  static const Member* member(const Layout& layout, int tag) noexcept {
    if (!layout.direct_.empty()) {
      if (tag < 0 || static_cast<std::size_t>(tag) >= layout.direct_.size()) return nullptr;
      const std::int16_t at = layout.direct_[static_cast<std::size_t>(tag)];
      return at < 0 ? nullptr : &layout.members_[static_cast<std::size_t>(at)];
    }
    const auto at =
        std::lower_bound(layout.index_.begin(), layout.index_.end(), tag,
                         [](const std::pair<int, std::size_t>& e, int t) { return e.first < t; });
    return at != layout.index_.end() && at->first == tag ? &layout.members_[at->second] : nullptr;
  }

  // Whether a field belongs in layout: as a member, or as the length field of a member data
  // field.
  bool accepts(const Layout& layout, int tag) const noexcept {
    if (member(layout, tag) != nullptr) return true;
    const int data = data_tag_of(tag);
    return data != 0 && member(layout, data) != nullptr;
  }
  int length_tag_of(int tag) const noexcept {
    const TagFacts* f = facts_of(tag);
    return f != nullptr ? f->length_tag : 0;
  }
  int data_tag_of(int tag) const noexcept {
    const TagFacts* f = facts_of(tag);
    return f != nullptr ? f->data_tag : 0;
  }

  static std::uint64_t next_id() noexcept {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
  }

  // The layout parts that the builder fills in.
  static Layout& make_layout(DictionaryData& data);
  static void set_members(Layout& layout, std::vector<Member> members, int count_tag,
                          std::string msg_type, std::string name, bool admin);
  static void index(Layout& layout);
};

// The codec's own way to the tables, without a call per lookup.
struct DictionaryAccess {
  // The tables of d; the empty dictionary's are empty ones.
  static const DictionaryData& tables(const Dictionary& d) noexcept {
    return d.data_ ? *d.data_ : empty();
  }
  static const DictionaryData& empty() noexcept;
  // The tables of d, null for the empty dictionary.
  static const DictionaryData* tables_if_any(const Dictionary& d) noexcept { return d.data_.get(); }
};

// A member while a dictionary is being built: the members of a group are held by value.
struct Node {
  int tag = 0;
  bool required = false;
  bool group = false;
  std::vector<Node> members;
};

struct LayoutNode {
  std::string msg_type;
  std::string name;
  bool admin = false;
  std::vector<Node> members;
};

struct BuilderState {
  enum class Open { none, header, trailer, message, component };

  std::string begin_string;
  std::vector<FieldInfo> fields;  // in order given; later ones replace earlier ones by tag
  std::vector<std::pair<int, int>> data_pairs;
  std::vector<DictionaryData::Value> values;
  LayoutNode header{"", "header", false, {}};
  LayoutNode trailer{"", "trailer", false, {}};
  std::vector<LayoutNode> messages;
  std::vector<std::pair<std::string, std::vector<Node>>> components;
  Open open = Open::none;
  std::size_t open_index = 0;  // of the message or component open
  std::vector<Node*> groups;   // the groups open, innermost last
  std::string error;

  void fail(std::string text);
  std::vector<Node>* open_members();
  Dictionary build() const;  // requires: error is empty
  static Dictionary wrap(std::shared_ptr<const DictionaryData> data) noexcept {
    return Dictionary(std::move(data));
  }
};

}  // namespace orvo::fix::detail
