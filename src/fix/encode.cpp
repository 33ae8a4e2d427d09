// An IFieldGroup to wire bytes: 8, 9, 35, the header in the dictionary's order, the body in
// ascending tag order, the trailer, 10. Groups follow their layout's member order.
//
// One walk over each group's fields takes what the wire needs of each (its tag, its value's
// bytes and their length, where it goes) into a list of items, and sums the message's length on
// the way; a second pass writes the items straight into the output, resized once. Faults are
// kept on their items while walking, and the first of them in wire order is reported before
// anything is written.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "fix/dictionary_data.h"
#include "fix/encode_plans.h"
#include "fix/field_scan.h"
#include "fix/small_vector.h"
#include "fix/text_scan.h"
#include "fix/wire_append.h"
#include "orvo/fix/codec.h"

namespace orvo::fix {

namespace {

// The tag a field name stands for, or 0 for a local name ("SID", "035", "").
inline int tag_of_name(const char* name, unsigned& digits) noexcept {
  if (name == nullptr) return 0;
#ifdef ORVO_FIX_WIDE_READS
  // Names of up to seven bytes, all of them in one 8-byte load that stays on the name's page:
  // the NUL found, the digits checked and converted in a few word operations.
  if ((reinterpret_cast<std::uintptr_t>(name) & 4095U) <= 4096 - 8) {
    std::uint64_t word;
    std::memcpy(&word, name, 8);
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // The lowest flagged byte is the first NUL (a borrow only flags bytes above it).
    const std::uint64_t nul = (word - kOnes) & ~word & kHigh;
    if (nul != 0) {
      const unsigned n = static_cast<unsigned>(__builtin_ctzll(nul)) / 8;
      if (n == 0) return 0;
      const std::uint64_t in_name = ~0ULL >> (64 - 8 * n);
      // Digit values; a byte that is no digit sets a high bit of d | (d + 0x76).
      const std::uint64_t d = (word - 0x3030303030303030ULL) & in_name;
      if (((d | (d + 0x7676767676767676ULL)) & kHigh & in_name) != 0 || (d & 0xFF) == 0) {
        return 0;
      }
      // The digits to the top of the word, most significant first, then pairs, fours, eights.
      std::uint64_t v = d << (64 - 8 * n);
      v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
      v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
      v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
      digits = n;
      return static_cast<int>(v);
    }
  }
#endif
  const unsigned first = static_cast<unsigned char>(name[0]) - '1';
  if (first > 8) return 0;
  unsigned tag = first + 1;  // wraps harmlessly past nine digits, which are refused
  unsigned n = 1;
  for (unsigned d; (d = static_cast<unsigned char>(name[n]) - '0') <= 9; ++n) tag = tag * 10 + d;
  if (name[n] != '\0' || n > 9) return 0;
  digits = n;
  return static_cast<int>(tag);
}

using detail::decimal_digits;

// Texts made while encoding (numbers, group counts): they stay where they were made until the
// message is written, so items can point at them.
class TextArena {
 public:
  static constexpr std::size_t kLongest = 400;  // a double's shortest fixed text, and more

  // Room for kLongest bytes; commit what was used of it.
  char* room() {
    if ((more_.empty() ? sizeof local_ : kChunk) - used_ < kLongest) {
      more_.push_back(std::make_unique<char[]>(kChunk));
      used_ = 0;
    }
    return (more_.empty() ? local_ : more_.back().get()) + used_;
  }
  void commit(std::size_t n) noexcept { used_ += n; }

 private:
  static constexpr std::size_t kChunk = 8192;
  char local_[1024];
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> more_;
};

enum class Kind : std::uint8_t {
  plain,  // tag=value
  data,   // the computed length field, then tag=value
  group,  // tag=count, then the entries
  off,    // not written: a null field, or a length field whose data field is present
};

// One field on its way to the wire.
struct Item {
  const char* name;  // the tag's digits
  union {
    const char* value;            // the value's bytes; a group's count text
    const IFieldGroupList* list;  // a group's, until its entries are walked
  };
  std::size_t size;
  std::uint32_t key;  // where it goes among its group's items
  int tag;
  // data: the length field's tag; a length field: its data field's tag; group: the first of its
  // entries' records
  int link;
  std::uint32_t count;  // group: entries
  std::uint8_t digits;
  std::uint8_t slot;  // the message's items: 0 header, 1 to 9 body by digit count, 10 trailer
  Kind kind;
  bool length_field;  // off when its data field is present
  Error error;
};

// A group's (or the message's) items in wire order: a run of the order list.
struct Record {
  std::uint32_t begin;
  std::uint32_t end;
  Error error;  // of the entry's structure: it comes before its fields' faults
  int error_tag;
};

// The names of a list's entries as the first entries told them: the entries of one list mostly
// hold the same fields, and a name that is the same as at its place in an earlier entry needs
// no reading again. Names of up to seven digits are known by their bytes with the NUL, in one
// 8-byte load that stays on the name's page.
class Known {
 public:
  struct Name {
    const detail::DictionaryData::TagFacts* facts;
    int tag;  // 0: no tag
    std::uint32_t key;
    std::uint8_t digits;
  };

  const Name* find(std::size_t at, const char* name) const noexcept {
#ifdef ORVO_FIX_WIDE_READS
    if (at < names_.size() && readable(name)) {
      std::uint64_t word;
      std::memcpy(&word, name, 8);
      const Seen& s = names_[at];
      if ((word & s.mask) == s.word) return &s.name;
    }
#else
    (void)at;
    (void)name;
#endif
    return nullptr;
  }

  // Only a list of more than one entry learns its names.
  explicit Known(bool learning) : learning_(learning) {}

  const Name& learn(std::size_t at, const char* name, const Name& n) {
    if (!learning_ || at >= kPlaces) {
      last_ = n;
      return last_;
    }
    while (names_.size() <= at) names_.push_back(Seen{1, 0, {}});  // matches no name
    Seen& s = names_[at];
    s.name = n;
    s.word = 1;
    s.mask = 0;
#ifdef ORVO_FIX_WIDE_READS
    if (n.tag != 0 && n.digits <= 7 && readable(name)) {
      s.mask = ~0ULL >> (56 - 8 * n.digits);  // the digits and the NUL
      std::memcpy(&s.word, name, 8);
      s.word &= s.mask;
    }
#else
    (void)name;
#endif
    return s.name;
  }

 private:
  static constexpr std::size_t kPlaces = 64;
  struct Seen {
    std::uint64_t word;
    std::uint64_t mask;
    Name name;
  };
  static bool readable(const char* name) noexcept {
    return (reinterpret_cast<std::uintptr_t>(name) & 4095U) <= 4096 - 8;
  }
  detail::SmallVector<Seen, 16> names_;
  Name last_{};
  bool learning_;
};

class Encoder {
 public:
  explicit Encoder(const Dictionary& dictionary)
      : dictionary_(dictionary), d_(detail::DictionaryAccess::tables(dictionary)) {}

  Result run(const IFieldGroup& message, std::string& out) {
    const IField*& begin_field = begin_field_;
    const IField*& type_field = type_field_;
    walk_message(message, begin_field, type_field);

    // 8 and 35 before anything else.
    std::string_view begin_string = d_.begin_string;
    if (begin_field != nullptr) {
      const IField::ValueType t = begin_field->getDataType();
      if (t != IField::TYPE_NULL) {
        if (const Error e = text_of(*begin_field, t, begin_string); e != Error::none) {
          return fail(e, 8);
        }
      }
    }
    if (begin_string.empty()) return fail(Error::bad_begin_string, 8);
    begin_string_ = begin_string;
    std::string_view type;
    const IField::ValueType t =
        type_field != nullptr ? type_field->getDataType() : IField::TYPE_NULL;
    if (t == IField::TYPE_NULL) return fail(Error::missing_msg_type, 35);
    if (const Error e = text_of(*type_field, t, type); e != Error::none) return fail(e, 35);
    layout_ = dictionary_.message(type);
    if (begin_string.find('\x01') != std::string_view::npos) {
      return fail(Error::text_contains_soh, 8);
    }
    if (type.find('\x01') != std::string_view::npos) return fail(Error::text_contains_soh, 35);
    if (type.empty()) return fail(Error::empty_value, 35);
    body_ += 4 + type.size();

    order_top(0, static_cast<std::uint32_t>(items_.size()));
    walk_groups(0, group_items_.size(), nullptr);
    if (faulty_ && find_fault(0)) return first_;

    const std::size_t start = out.size();
    const std::size_t size =
        detail::head_size(begin_string, body_) + body_ + detail::kChecksumField;
    out.resize(start + size + detail::kWriteSlack);
    char* const begin = &out[start];
    char* p = detail::put_head(begin, begin_string, body_, type);
    p = write(0, p);
    detail::put_checksum(p, detail::checksum(begin, static_cast<std::size_t>(p - begin)));
    out.resize(start + size);
    return first_;
  }

  // Fills plan with the wire order of this encoding, a success, of flat's message: false where
  // a plan cannot cover it (a number's text, a data field), so that such messages keep this path.
  bool describe(const detail::Flat& flat, detail::Plan& plan) const {
    detail::SmallVector<std::uint32_t, 64> view_of;
    view_of.resize_uninitialized(items_.size());
    // The items are the fields walked, in the views' order, less those left out.
    std::size_t j = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const Item& item = items_[i];
      if (item.kind == Kind::data || item.length_field) return false;
      while (j < flat.size() && flat[j].name != item.name) ++j;
      if (j == flat.size()) return false;
      if (item.kind == Kind::plain && flat[j].type != IField::TYPE_STRING) return false;
      view_of[i] = static_cast<std::uint32_t>(j++);
    }
    const std::size_t type_view = flat.index_of(type_field_);
    if (type_view == flat.size() || flat[type_view].text == nullptr) return false;
    plan.type_view = static_cast<std::uint32_t>(type_view);
    plan.type = flat[type_view].text;
    if (begin_field_ != nullptr && begin_field_->getDataType() != IField::TYPE_NULL) {
      const std::size_t begin_view = flat.index_of(begin_field_);
      if (begin_view == flat.size() || flat[begin_view].text == nullptr) return false;
      plan.begin_view = static_cast<std::uint32_t>(begin_view);
    }
    return describe(0, view_of.begin(), plan) && plan.finish(begin_string_);
  }

 private:
  // Record r's steps, as write takes them.
  bool describe(std::size_t r, const std::uint32_t* view_of, detail::Plan& plan) const {
    for (std::uint32_t i = records_[r].begin; i < records_[r].end; ++i) {
      const Item& item = items_[order_[i]];
      if (item.kind == Kind::off) continue;
      const auto literal = static_cast<std::uint32_t>(plan.literals.size());
      plan.literals.append(item.name, item.digits).push_back('=');
      if (item.kind == Kind::plain) {
        const auto size = static_cast<std::uint32_t>(plan.literals.size() - literal);
        plan.steps.push_back(detail::PlanStep{literal, size, view_of[order_[i]]});
        continue;
      }
      if (item.kind != Kind::group) return false;
      plan.literals.append(item.value, item.size).push_back('\x01');
      const auto size = static_cast<std::uint32_t>(plan.literals.size() - literal);
      plan.steps.push_back(detail::PlanStep{literal, size, detail::PlanStep::kNone});
      for (std::uint32_t k = 0; k < item.count; ++k) {
        if (!describe(static_cast<std::size_t>(item.link) + k, view_of, plan)) return false;
      }
    }
    return true;
  }

  Result fail(Error e, int tag) {
    if (first_) first_ = Result{e, 0, tag};
    return first_;
  }

  // ------------------------------------------------------------------ walking

  // The message's fields: header and trailer fields keyed by their places, the body's by tag
  // order. A group keeps its fields in byte order of their names, in which the names of one
  // digit count are in tag order already: the body is its one-digit tags, then its two-digit
  // ones, and so on, each run as the walk met it.
  void walk_message(const IFieldGroup& message, const IField*& begin_field,
                    const IField*& type_field) {
    // The usual tags' table held locally, as the calls between could change it for all the
    // compiler knows.
    const detail::DictionaryData::TagFacts* const dense = d_.facts.data();
    const std::size_t dense_size = d_.facts.size();
    for (const IField* f = message.getFirst(); f != nullptr; f = message.getNext()) {
      unsigned digits = 0;
      const char* name = f->getName();
      const int tag = tag_of_name(name, digits);
      // 0 (a local name), 9 and 10 are never copied; 8 and 35 go first.
      constexpr std::uint64_t kSpecial = 1U | 1U << 8 | 1U << 9 | 1U << 10 | 1ULL << 35;
      if (tag <= 35 && ((kSpecial >> tag) & 1U) != 0) {
        if (tag == 8) begin_field = f;
        if (tag == 35) type_field = f;
        continue;
      }
      const IField::ValueType type = f->getDataType();
      if (type == IField::TYPE_NULL) continue;
      const auto* facts =
          static_cast<std::size_t>(tag) < dense_size ? dense + tag : d_.facts_of(tag);
      Item& item = add(*f, name, tag, digits, type, facts);
      unsigned slot = digits;
      if (facts != nullptr && facts->header >= 0) {
        slot = 0;
        item.key = static_cast<std::uint32_t>(facts->header);
      } else if (facts != nullptr && facts->trailer >= 0) {
        slot = 10;
        item.key = static_cast<std::uint32_t>(facts->trailer);
      } else {
        // A foreign group may keep another order: then the body is sorted instead.
        if (tag < last_tag_[digits]) unordered_ = true;
        last_tag_[digits] = tag;
      }
      item.slot = static_cast<std::uint8_t>(slot);
      ++per_slot_[slot];
    }
  }

  // The message's items, [begin, end) of items_, into wire order as record 0.
  void order_top(std::uint32_t begin, std::uint32_t end) {
    const std::size_t base = order_.size();
    order_.resize_uninitialized(base + (end - begin));
    std::size_t next[11];
    next[0] = base;
    for (unsigned s = 0; s < 10; ++s) next[s + 1] = next[s] + per_slot_[s];
    const std::size_t body = next[1];
    const std::size_t trailer = next[10];
    for (std::uint32_t i = begin; i < end; ++i) order_[next[items_[i].slot]++] = i;
    sort_by_key(base, body);
    if (unordered_) {
      std::stable_sort(
          order_.begin() + body, order_.begin() + trailer,
          [this](std::uint32_t a, std::uint32_t b) { return items_[a].tag < items_[b].tag; });
    }
    sort_by_key(trailer, order_.size());
    settle_lengths(base, order_.size());
    records_.push_back(Record{static_cast<std::uint32_t>(base),
                              static_cast<std::uint32_t>(order_.size()), Error::none, 0});
  }

  // Orders order_[begin, end) by item key; usually few items, often in order already.
  void sort_by_key(std::size_t begin, std::size_t end) {
    if (end - begin > 32) {
      std::stable_sort(
          order_.begin() + begin, order_.begin() + end,
          [this](std::uint32_t a, std::uint32_t b) { return items_[a].key < items_[b].key; });
      return;
    }
    for (std::size_t i = begin + 1; i < end; ++i) {
      const std::uint32_t moving = order_[i];
      const std::uint32_t key = items_[moving].key;
      std::size_t j = i;
      for (; j > begin && items_[order_[j - 1]].key > key; --j) order_[j] = order_[j - 1];
      order_[j] = moving;
    }
  }

  // A length field stays off the wire where its data field is present: the data field writes
  // its own.
  void settle_lengths(std::size_t begin, std::size_t end) {
    if (lengths_ == 0) return;
    lengths_ = 0;
    for (std::size_t i = begin; i < end; ++i) {
      Item& item = items_[order_[i]];
      if (!item.length_field) continue;
      const Item* data = find_in(begin, end, item.link);
      if (data == nullptr || data->kind == Kind::off) continue;  // absent, or null
      // Only a length field without a fault was counted in the message's length.
      if (item.kind != Kind::off && item.error == Error::none) body_ -= wire_size(item);
      item.kind = Kind::off;
      item.error = Error::none;
    }
  }

  // The item of group [begin, end) of order_ with this tag, or null; null fields count.
  const Item* find_in(std::size_t begin, std::size_t end, int tag) const noexcept {
    for (std::size_t i = begin; i < end; ++i) {
      if (items_[order_[i]].tag == tag) return &items_[order_[i]];
    }
    return nullptr;
  }

  // The entries of the lists of one group (of the message, where in is null):
  // group_items_[from, to), each entry with its own lists.
  void walk_groups(std::size_t from, std::size_t to, const Layout* in) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint32_t at = group_items_[i];
      if (items_[at].kind != Kind::group || items_[at].error != Error::none) continue;
      const Layout* g = group_layout(items_[at].tag, in);
      if (g == nullptr || g->members().empty()) {
        flag(items_[at], Error::unknown_group);
        continue;
      }
      const IFieldGroupList* list = items_[at].list;
      const int size = list != nullptr ? list->size() : 0;
      // The entries' records side by side, whatever their own groups add after them.
      const std::size_t first = records_.size();
      records_.resize_uninitialized(first + static_cast<std::size_t>(std::max(size, 0)));
      std::uint32_t count = 0;
      Known known(size > 1);
      const IFieldGroup* entry = size > 0 ? list->getFirst() : nullptr;
      for (; static_cast<int>(count) < size && entry != nullptr; ++count, entry = list->getNext()) {
        walk_entry(*entry, *g, first + count, known);
      }
      // The count is of the entries written, which a foreign list may hold fewer of than it says.
      Item& item = items_[at];
      char* text = arena_.room();
      const std::size_t n =
          static_cast<std::size_t>(std::to_chars(text, text + 12, count).ptr - text);
      arena_.commit(n);
      item.value = text;
      item.size = n;
      item.count = count;
      item.link = static_cast<int>(first);
      body_ += n;
    }
  }

  // One entry of a group: its fields in member order (a member data field's length field just
  // before it), as record r.
  void walk_entry(const IFieldGroup& entry, const Layout& g, std::size_t r, Known& known) {
    const std::size_t begin = items_.size();
    const std::size_t base = order_.size();
    const std::size_t groups = group_items_.size();
    bool delimiter = false;
    bool strangers = false;
    bool sorted = true;
    std::uint32_t last_key = 0;
    std::size_t k = 0;  // the field's place in the entry
    for (const IField* f = entry.getFirst(); f != nullptr; f = entry.getNext(), ++k) {
      const char* name = f->getName();
      const Known::Name* seen = known.find(k, name);
      if (seen == nullptr) seen = &known.learn(k, name, tag_facts(name, g));
      const Known::Name& n = *seen;
      if (n.tag == 0) continue;
      const IField::ValueType type = f->getDataType();
      Item& item = add(*f, name, n.tag, n.digits, type, n.facts);
      item.key = n.key;
      order_.add_uninitialized() = static_cast<std::uint32_t>(items_.size() - 1);
      sorted = sorted && n.key >= last_key;
      last_key = n.key;
      if (n.key % 2 == 0 || n.key == UINT32_MAX) strangers = true;
      delimiter = delimiter || (n.key == 1 && type != IField::TYPE_NULL);
    }
    Record& record = records_[r];
    record.begin = static_cast<std::uint32_t>(base);
    record.end = static_cast<std::uint32_t>(order_.size());
    record.error = Error::none;  // the records were made uninitialized
    record.error_tag = 0;
    if (strangers) {
      // The first stranger in tag order is the fault.
      int worst = 0;
      for (std::size_t i = begin; i < items_.size(); ++i) {
        const Item& item = items_[i];
        const bool stranger =
            item.key == UINT32_MAX ||
            (item.key % 2 == 0 && find_in(base, order_.size(), item.link) == nullptr);
        if (stranger && (worst == 0 || item.tag < worst)) worst = item.tag;
      }
      if (worst != 0) {
        records_[r].error = Error::field_not_in_group;
        records_[r].error_tag = worst;
        faulty_ = true;
        return;
      }
    }
    if (!delimiter) {
      records_[r].error = Error::missing_delimiter;
      records_[r].error_tag = g.delimiter();
      faulty_ = true;
      return;
    }
    if (!sorted) sort_by_key(base, order_.size());
    settle_lengths(base, order_.size());
    walk_groups(groups, group_items_.size(), &g);
  }

  // What a field name of a group entry says: its tag, the tag's facts, and its key in the
  // entry's order (a member's place, or for a member data field's length field the place just
  // before that member's; UINT32_MAX for a stranger).
  Known::Name tag_facts(const char* name, const Layout& g) const noexcept {
    Known::Name n{};
    unsigned digits = 0;
    n.tag = tag_of_name(name, digits);
    if (n.tag == 0) return n;
    n.digits = static_cast<std::uint8_t>(digits);
    n.facts = d_.facts_of(n.tag);
    const Member* first = g.members().data();
    if (const Member* m = detail::DictionaryData::member(g, n.tag); m != nullptr) {
      n.key = 2 * static_cast<std::uint32_t>(m - first) + 1;
      return n;
    }
    // Only a member data field's length field may stand beside the members, and only with its
    // data field; its place is just before that.
    const int data_tag = n.facts != nullptr ? n.facts->data_tag : 0;
    const Member* data = data_tag != 0 ? detail::DictionaryData::member(g, data_tag) : nullptr;
    n.key = data != nullptr ? 2 * static_cast<std::uint32_t>(data - first) : UINT32_MAX;
    return n;
  }

  // The group layout for a list under tag: in a group's entry, or at the top of the message.
  const Layout* group_layout(int tag, const Layout* in) const noexcept {
    const Member* m = nullptr;
    if (in != nullptr) {
      m = detail::DictionaryData::member(*in, tag);
    } else {
      if (layout_ != nullptr) m = detail::DictionaryData::member(*layout_, tag);
      if (m == nullptr) m = detail::DictionaryData::member(dictionary_.header(), tag);
      if (m == nullptr && layout_ == nullptr) return dictionary_.any_group(tag);
    }
    return m != nullptr ? m->group : nullptr;
  }

  // A new item for field f: its value measured, or its fault kept.
  // The usual field's path is inline in both walks; the rest is not.
  [[gnu::always_inline]] Item& add(const IField& f, const char* name, int tag, unsigned digits,
                                   IField::ValueType type,
                                   const detail::DictionaryData::TagFacts* facts) {
    Item& item = items_.add_uninitialized();
    item.name = name;
    item.size = 0;
    item.tag = tag;
    item.link = 0;
    item.digits = static_cast<std::uint8_t>(digits);
    item.kind = Kind::plain;
    item.length_field = false;
    item.error = Error::none;
    int length_tag = 0;
    if (facts != nullptr) {
      length_tag = facts->length_tag;
      if (facts->data_tag != 0) {
        item.length_field = true;
        item.link = facts->data_tag;
        ++lengths_;
      }
    }
    if (type == IField::TYPE_STRING && length_tag == 0) {
      // The usual field: a text as it goes on the wire.
      const char* text = f.getValueString();
      if (text == nullptr) return flag(item, Error::empty_value);  // another IField's null
      const detail::TextScan scan = detail::scan_text(text);
      if (scan.soh) return flag(item, Error::text_contains_soh);
      return measured(item, text, scan.size);
    }
    return add_other(item, f, type, length_tag);
  }

  // The rest: numbers, lists, binary values, data fields, nulls.
  [[gnu::noinline]] Item& add_other(Item& item, const IField& f, IField::ValueType type,
                                    int length_tag) {
    const unsigned digits = item.digits;
    switch (type) {
      case IField::TYPE_NULL:
        item.kind = Kind::off;
        return item;
      case IField::TYPE_LIST:
        item.kind = Kind::group;
        item.list = f.getValueList();
        group_items_.push_back(static_cast<std::uint32_t>(items_.size() - 1));
        body_ += digits + 2;
        return item;
      default:
        break;
    }
    if (length_tag != 0) {
      // A data field, after its length field, computed: its bytes may hold anything.
      std::string_view bytes;
      if (type == IField::TYPE_BINARY) {
        int size = 0;
        const void* p = f.getValueBinary(size);
        if (p != nullptr && size > 0) {
          bytes = std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(size));
        }
      } else if (type == IField::TYPE_STRING) {
        const char* text = f.getValueString();
        if (text != nullptr) bytes = text;
      } else if (const Error e = text_of(f, type, bytes); e != Error::none) {
        return flag(item, e);
      }
      if (bytes.empty()) return flag(item, Error::empty_value);
      item.kind = Kind::data;
      item.link = length_tag;
      return measured(item, bytes.data(), bytes.size());
    }
    if (type == IField::TYPE_BINARY) return flag(item, Error::not_a_data_field);
    std::string_view text;  // a number's: no SOH in it
    if (const Error e = text_of(f, type, text); e != Error::none) return flag(item, e);
    return measured(item, text.data(), text.size());
  }

  Item& measured(Item& item, const char* value, std::size_t size) {
    if (size == 0) return flag(item, Error::empty_value);
    item.value = value;
    item.size = size;
    body_ += wire_size(item);
    return item;
  }

  Item& flag(Item& item, Error e) {
    item.error = e;
    faulty_ = true;
    return item;
  }

  // The bytes an item adds to the message, its own field only (not a group's entries).
  static std::size_t wire_size(const Item& item) noexcept {
    std::size_t n = item.digits + item.size + 2;
    if (item.kind == Kind::data) {
      n += decimal_digits(static_cast<std::size_t>(item.link)) + decimal_digits(item.size) + 2;
    }
    return n;
  }

  // The wire text of a field that is no list nor binary: a number's made in the arena.
  Error text_of(const IField& f, IField::ValueType type, std::string_view& text) {
    char* p = nullptr;
    std::to_chars_result r{};
    switch (type) {
      case IField::TYPE_STRING: {
        const char* s = f.getValueString();
        text = s != nullptr ? std::string_view(s) : std::string_view();
        return Error::none;
      }
      case IField::TYPE_INT:
        p = arena_.room();
        r = std::to_chars(p, p + TextArena::kLongest, f.getValueInt());
        break;
      case IField::TYPE_LONG:
        p = arena_.room();
        r = std::to_chars(p, p + TextArena::kLongest, f.getValueLong());
        break;
      case IField::TYPE_DOUBLE: {
        const double v = f.getValueDouble();
        if (!std::isfinite(v)) break;
        // The shortest decimal that reads back as the same double, never in exponent form.
        p = arena_.room();
        r = std::to_chars(p, p + TextArena::kLongest, v == 0.0 ? 0.0 : v, std::chars_format::fixed);
        break;
      }
      default:
        break;
    }
    if (p == nullptr || r.ec != std::errc()) return Error::bad_value;
    const auto n = static_cast<std::size_t>(r.ptr - p);
    arena_.commit(n);
    text = std::string_view(p, n);
    return Error::none;
  }

  // ------------------------------------------------------------------ faults and writing

  // The first fault of record r in wire order: an entry's structure, else its fields in turn.
  bool find_fault(std::size_t r) {
    const Record& record = records_[r];
    if (record.error != Error::none) {
      fail(record.error, record.error_tag);
      return true;
    }
    for (std::uint32_t i = record.begin; i < record.end; ++i) {
      const Item& item = items_[order_[i]];
      if (item.error != Error::none) {
        fail(item.error, item.tag);
        return true;
      }
      if (item.kind != Kind::group) continue;
      for (std::uint32_t k = 0; k < item.count; ++k) {
        if (find_fault(static_cast<std::size_t>(item.link) + k)) return true;
      }
    }
    return false;
  }

  char* write(std::size_t r, char* p) const noexcept {
    // Local copies: the bytes written through p could alias the lists for all the compiler knows.
    const Item* const items = items_.begin();
    const std::uint32_t* at = order_.begin() + records_[r].begin;
    const std::uint32_t* const end = order_.begin() + records_[r].end;
    for (; at != end; ++at) {
      const Item& item = items[*at];
      if (item.kind != Kind::plain) {
        p = write_other(item, p);
        continue;
      }
      p = put_field(item, p);
    }
    return p;
  }

  static char* put_field(const Item& item, char* p) noexcept {
    p = detail::put_run(p, item.name, item.digits);
    *p++ = '=';
    p = detail::put_run(p, item.value, item.size);
    *p++ = '\x01';
    return p;
  }

  // A data field after its length field, a group's count and entries; nothing for the fields
  // that stay off the wire.
  char* write_other(const Item& item, char* p) const noexcept {
    switch (item.kind) {
      case Kind::data:
        p = std::to_chars(p, p + 12, item.link).ptr;
        *p++ = '=';
        p = std::to_chars(p, p + 24, item.size).ptr;
        *p++ = '\x01';
        return put_field(item, p);
      case Kind::group:
        p = put_field(item, p);
        for (std::uint32_t k = 0; k < item.count; ++k) {
          p = write(static_cast<std::size_t>(item.link) + k, p);
        }
        return p;
      default:
        return p;
    }
  }

  const Dictionary& dictionary_;
  const detail::DictionaryData& d_;
  const Layout* layout_ = nullptr;
  const IField* begin_field_ = nullptr;
  const IField* type_field_ = nullptr;
  std::string_view begin_string_;  // 8's text, as written
  detail::SmallVector<Item, 64> items_;
  detail::SmallVector<std::uint32_t, 96> order_;
  detail::SmallVector<Record, 32> records_;
  detail::SmallVector<std::uint32_t, 16> group_items_;  // the items of lists, as walked
  TextArena arena_;
  std::size_t body_ = 0;  // the bytes between 9's field and 10's
  std::size_t per_slot_[11] = {};
  int last_tag_[10] = {};
  std::size_t lengths_ = 0;  // length fields walked, not yet settled
  bool unordered_ = false;
  bool faulty_ = false;
  Result first_;
};

}  // namespace

Result encode(const IFieldGroup& message, const Dictionary& dictionary, std::string& out) {
  // The library's own message classes: by a kept plan where the thread has one for the shape.
  const UniversalFieldGroup* own = detail::Flat::own_group(message);
  if (own == nullptr) return Encoder(dictionary).run(message, out);
  const detail::DictionaryData& d = detail::DictionaryAccess::tables(dictionary);
  detail::Plans& plans = detail::Plans::of_thread();
  // The shape encoded last, asked of the core in one call; else the views and the kept plans.
  switch (plans.encode_again(*own, d, out)) {
    case detail::Plans::Outcome::written:
      return Result{};
    case detail::Plans::Outcome::general:
      return Encoder(dictionary).run(message, out);
    case detail::Plans::Outcome::absent:
      break;
  }
  detail::Flat flat;
  if (!flat.take(*own)) return Encoder(dictionary).run(message, out);
  const detail::Plans::Outcome outcome = plans.encode(flat, d, out);
  if (outcome == detail::Plans::Outcome::written) return Result{};
  Encoder encoder(dictionary);
  const Result result = encoder.run(message, out);
  if (result && outcome == detail::Plans::Outcome::absent) {
    try {
      if (detail::Plan* plan = plans.make(flat, d); plan != nullptr) {
        plan->general = !encoder.describe(flat, *plan);
        plan->dictionary = d.id;
      }
    } catch (const std::bad_alloc&) {
      // The message is written; the shape stays without a plan.
    }
  }
  return result;
}

}  // namespace orvo::fix
