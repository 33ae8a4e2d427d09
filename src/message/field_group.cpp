// UniversalFieldGroup: fields kept sorted by name in blocks that never move, so that lookups are
// binary searches and stored fields stay put while others are added.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "message/stable_seq_impl.h"
#include "orvo/message.h"
#include "orvo/message/field_name.h"

template class orvo::detail::StableSeq<UniversalFieldGroup>;

namespace {

using Seq = orvo::detail::StableSeq<UniversalField>;
constexpr std::size_t kKeyBytes = 5;  // of a name, in its search key

// The first five bytes of a name, big-endian, zero-padded: comparing two keys as numbers compares
// the names in byte order (unsigned, a prefix first) as far as the keys reach. Names hold no NUL,
// so equal keys of a name shorter than five bytes mean equal names.
std::uint64_t searchKey(std::string_view name) noexcept {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    const auto byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0U;
    key = key << 8 | byte;
  }
  return key;
}

// The same without a branch a byte, for names of up to eight bytes or more.
std::uint64_t searchKeyOf(std::string_view name) noexcept {
  const std::size_t n = name.size();
  if (n >= 8 || n == 0) return n == 0 ? 0 : searchKey(name);
  std::uint64_t word = 0;
  orvo::detail::copySmall(reinterpret_cast<char*>(&word), name.data(), n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap64(word) >> 24;
#else
  return word >> 24;
#endif
}

// The name's bytes. Names are mostly a few digits, for which this loop beats a call to strlen.
std::string_view nameView(const char* name) noexcept {
  std::size_t n = 0;
  while (n < kKeyBytes && name[n] != '\0') ++n;
  if (n == kKeyBytes) n += std::strlen(name + n);
  return {name, n};
}

// Byte order of the rest, for names that tie on their keys.
bool restBefore(std::string_view a, std::string_view b) noexcept {
  return a.substr(std::min(a.size(), kKeyBytes)) < b.substr(std::min(b.size(), kKeyBytes));
}

// The first of the n sorted entries at first that is not below target, or first + n. An entry
// is its key above its slot, so the entries of a key start at the first one not below the key
// shifted up. A plain binary search: its branches follow a caller's usual pattern of reads.
[[gnu::always_inline]] inline const Seq::Entry* firstNotBelow(const Seq::Entry* first,
                                                              std::size_t n,
                                                              Seq::Entry target) noexcept {
  return std::lower_bound(first, first + n, target);
}

std::string_view nameOf(const UniversalField& field) noexcept {
  return field.UniversalField::getName();
}

}  // namespace

IFieldGroup::~IFieldGroup() = default;

UniversalFieldGroup::UniversalFieldGroup() = default;

UniversalFieldGroup::UniversalFieldGroup(const UniversalFieldGroup& other) : IFieldGroup(other) {
  fields_.assignCopies(other.fields_);
  count_ = other.count_;
  cursor_ = fields_.empty() ? kEnd : 0;
}

UniversalFieldGroup& UniversalFieldGroup::operator=(const UniversalFieldGroup& other) {
  if (this == &other) return *this;
  const unsigned int count = other.count_;  // other may be released below
  fields_.assignCopies(other.fields_);
  count_ = count;
  cursor_ = fields_.empty() ? kEnd : 0;
  return *this;
}

UniversalFieldGroup::~UniversalFieldGroup() = default;

bool UniversalFieldGroup::takeInPlace(const UniversalFieldGroup& other) {
  const std::size_t n = fields_.size();
  if (n != other.fields_.size() || count_ != other.count_) return false;
  // Both in name order: the same names at every place make the same fields.
  for (std::size_t i = 0; i < n; ++i) {
    if (!fields_.at(i)->takeInPlace(*other.fields_.at(i))) return false;
  }
  cursor_ = n == 0 ? kEnd : 0;
  return true;
}

void UniversalFieldGroup::setValue(const char* name, const IFieldGroupList* list) {
  addIfAbsent(name, [list](UniversalField& f) { f.setValue(list); });
}

void UniversalFieldGroup::setValue(const char* name, const char* text) {
  if (name == nullptr) return;
  const std::string_view key = nameView(name);
  bool found = false;
  const std::size_t at = locate(key, found);
  if (found) {
    UniversalField& field = *fields_.at(at);
    if (text != nullptr) {
      field.setValue(text);
    } else {
      field.makeNull();
    }
    return;
  }
  insertAt(at, key, [text](UniversalField& f) { f.setValue(text); });
}

const char* UniversalFieldGroup::getValueString(const char* name) const {
  const UniversalField* field = findInline(name);
  if (field == nullptr) return nullptr;
  // A text is handed out without a call; a number is formatted by the field.
  if (field->type_ == IField::TYPE_STRING) return field->text_;
  return field->UniversalField::getValueString();
}

const IFieldGroupList* UniversalFieldGroup::getValueList(const char* name) const {
  const UniversalField* field = find(name);
  return field != nullptr ? field->UniversalField::getValueList() : nullptr;
}

void UniversalFieldGroup::setValueLong(const char* name, long long value) {
  addIfAbsent(name, [value](UniversalField& f) { f.setValueLong(value); });
}

// The number getters read a number of their own kind in place; others convert in the field.
long long UniversalFieldGroup::getValueLong(const char* name) const {
  const UniversalField* field = findInline(name);
  if (field == nullptr) return 0;
  if (field->type_ == IField::TYPE_LONG) return field->longValue_;
  return field->UniversalField::getValueLong();
}

void UniversalFieldGroup::setValueInt(const char* name, int value) {
  addIfAbsent(name, [value](UniversalField& f) { f.setValueInt(value); });
}

int UniversalFieldGroup::getValueInt(const char* name) const {
  const UniversalField* field = findInline(name);
  if (field == nullptr) return 0;
  if (field->type_ == IField::TYPE_INT) return field->intValue_;
  return field->UniversalField::getValueInt();
}

void UniversalFieldGroup::setValueDouble(const char* name, double value) {
  addIfAbsent(name, [value](UniversalField& f) { f.setValueDouble(value); });
}

double UniversalFieldGroup::getValueDouble(const char* name) const {
  const UniversalField* field = findInline(name);
  if (field == nullptr) return 0.0;
  if (field->type_ == IField::TYPE_DOUBLE) return field->doubleValue_;
  return field->UniversalField::getValueDouble();
}

void UniversalFieldGroup::setValueBinary(const char* name, const void* data, int size) {
  addIfAbsent(name, [data, size](UniversalField& f) { f.setValueBinary(data, size); });
}

const void* UniversalFieldGroup::getValueBinary(const char* name, int& size) const {
  const UniversalField* field = find(name);
  return field != nullptr ? field->UniversalField::getValueBinary(size) : nullptr;
}

void UniversalFieldGroup::putField(const IField* field) {
  if (field == nullptr) return;
  addIfAbsent(field->getName(), [field](UniversalField& f) { f.copyValueFrom(*field); });
}

const IField* UniversalFieldGroup::getField(const char* name) const {
  return find(name);
}

const IField* UniversalFieldGroup::getFirst() const {
  if (fields_.empty()) return nullptr;
  cursor_ = 0;
  return fields_.at(0);
}

const IField* UniversalFieldGroup::getNext() const {
  if (cursor_ == kEnd) return nullptr;
  if (++cursor_ >= fields_.size()) {
    cursor_ = kEnd;
    return nullptr;
  }
  return fields_.at(cursor_);
}

unsigned int UniversalFieldGroup::size() const {
  return count_;
}

std::size_t UniversalFieldGroup::view(std::size_t from, UniversalFieldView* out,
                                      std::size_t capacity) const {
  const std::size_t end = fields_.size();
  if (from >= end) return 0;
  const std::size_t n = std::min(capacity, end - from);
  for (std::size_t i = 0; i < n; ++i) {
    const UniversalField& f = *fields_.at(from + i);
    UniversalFieldView& v = out[i];
    v.field = &f;
    v.name = f.name_.c_str();
    v.type = f.type_;
    v.text = f.type_ == IField::TYPE_STRING ? f.text_ : nullptr;
    v.list = f.type_ == IField::TYPE_LIST ? f.list_.get() : nullptr;
  }
  return n;
}

void UniversalField::setValueString(const char* text, std::size_t size) {
  if (text == nullptr) return;
  // The usual value, a short text over one that owns nothing: copied in a few moves, every load
  // before the first store, since text may lie in this field's own buffer.
  if (size <= orvo::detail::kSmallCopy && type_ != TYPE_LIST && !ownsHeap(text_) &&
      !ownsHeap(binary_)) {
    orvo::detail::copySmall(textBuffer_, text, size);
    textBuffer_[size] = '\0';
    text_ = textBuffer_;
    binary_ = nullptr;
    binarySize_ = 0;
    type_ = TYPE_STRING;
    return;
  }
  char* stored = nullptr;
  storeBytes(text, size, true, stored);
  free();
  text_ = stored;
  type_ = TYPE_STRING;
}

namespace {

// Sorts order (keys above places) by the fields' names, ties by place, and keeps the first of
// each name; returns how many are kept.
std::size_t sortByName(const UniversalFieldSource* fields, std::uint64_t* order,
                       std::size_t count) {
  std::sort(order, order + count);
  // Names are mostly told apart by their keys alone: then they are in order and none is twice.
  bool ties = false;
  for (std::size_t i = 1; i < count; ++i) {
    ties |= (order[i] >> Seq::kSlotBits) == (order[i - 1] >> Seq::kSlotBits);
  }
  if (!ties) return count;
  const auto nameAt = [fields, &order](std::size_t i) {
    return fields[order[i] & Seq::kSlotMask].name;
  };
  for (std::size_t i = 1; i < count; ++i) {
    // A run of one key among names that long: by the rest of the names, ties by place.
    if ((order[i] >> Seq::kSlotBits) != (order[i - 1] >> Seq::kSlotBits) ||
        nameAt(i).size() < kKeyBytes) {
      continue;
    }
    for (std::size_t j = i;
         j > 0 && (order[j] >> Seq::kSlotBits) == (order[j - 1] >> Seq::kSlotBits) &&
         restBefore(nameAt(j), nameAt(j - 1));
         --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The same name as the one kept before it: a later one, left out.
    if (kept != 0 && (order[kept - 1] >> Seq::kSlotBits) == (order[i] >> Seq::kSlotBits) &&
        fields[order[kept - 1] & Seq::kSlotMask].name == fields[order[i] & Seq::kSlotMask].name) {
      continue;
    }
    order[kept++] = order[i];
  }
  return kept;
}

}  // namespace

// A source's text or bytes on a field, as assignFields gives them to a new one; false for a
// null value, which is the caller's to make. A short text over a value that owns nothing is
// copied here, without a call.
[[gnu::always_inline]] inline bool UniversalFieldGroup::setSourceValue(
    UniversalField& field, const UniversalFieldSource& s) {
  if (s.type == IField::TYPE_STRING && s.value.data() != nullptr) {
    const std::size_t size = s.value.size();
    if (size <= orvo::detail::kSmallCopy && field.type_ != IField::TYPE_LIST &&
        !field.ownsHeap(field.text_) && !field.ownsHeap(field.binary_)) {
      orvo::detail::copySmall(field.textBuffer_, s.value.data(), size);
      field.textBuffer_[size] = '\0';
      field.text_ = field.textBuffer_;
      field.binary_ = nullptr;
      field.binarySize_ = 0;
      field.type_ = IField::TYPE_STRING;
    } else {
      field.UniversalField::setValueString(s.value.data(), size);
    }
    return true;
  }
  if (s.type == IField::TYPE_BINARY) {
    field.UniversalField::setValueBinary(s.value.data(), static_cast<int>(s.value.size()));
    return true;
  }
  return false;
}

// A new field of a name and a text (null: a null field), for assignFields: defined here, where
// assignFields is, so that it inlines.
inline UniversalField::UniversalField(std::string_view name, const char* text, std::size_t size) {
  if (!name_.assignToEmpty(name.data(), name.size())) name_.assign(name.data(), name.size());
  if (text == nullptr) return;
  if (size <= orvo::detail::kSmallCopy) {
    orvo::detail::copySmall(textBuffer_, text, size);
    textBuffer_[size] = '\0';
    text_ = textBuffer_;
    type_ = TYPE_STRING;
  } else {
    UniversalField::setValueString(text, size);
  }
}

bool UniversalFieldGroup::assignInPlace(const UniversalFieldSource* fields, std::size_t count) {
  const std::size_t n = fields_.size();
  if (n != count) return false;
  const Seq::Entry* const entries = fields_.entries();
  for (std::size_t i = 0; i < n; ++i) {
    const UniversalFieldSource& s = fields[i];
    const Seq::Entry entry = entries[i];
    // The same key is the same name for names shorter than a key.
    if ((entry >> Seq::kSlotBits) != searchKeyOf(s.name)) return false;
    UniversalField& field = *fields_.slotAt(static_cast<std::uint32_t>(entry & Seq::kSlotMask));
    if (s.name.size() >= kKeyBytes && nameOf(field) != s.name) return false;
    if (s.type == IField::TYPE_LIST) {
      if (field.type_ != IField::TYPE_LIST || !field.list_ ||
          !field.list_->assignInPlace(s.entries, s.entries != nullptr ? s.entryCount : 0)) {
        return false;
      }
      continue;
    }
    if (field.type_ == IField::TYPE_LIST) return false;  // a list's place: made anew
    if (!setSourceValue(field, s)) field.makeNull();
  }
  cursor_ = n == 0 ? kEnd : 0;
  return true;
}

bool UniversalFieldGroupList::assignInPlace(const UniversalFieldSources* entries,
                                            std::size_t count) {
  const std::size_t n = groups_.size();
  if (n != count) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!groups_.at(i)->assignInPlace(entries[i].fields, entries[i].count)) return false;
  }
  cursor_ = n == 0 ? kEnd : 0;
  return true;
}

void UniversalFieldGroup::assignFields(const UniversalFieldSource* fields, std::size_t count) {
  using Entry = Seq::Entry;
  if (count > Seq::kSlotMask) throw std::bad_alloc();
  // The order by name as one number a field: its search key above its place. A sort of those
  // orders by key, ties by place; only names that tie on a whole key need their rest compared.
  constexpr std::size_t kOnStack = 64;
  Entry onStack[kOnStack];
  std::unique_ptr<Entry[]> onHeap;
  Entry* order = onStack;
  if (count > kOnStack) {
    onHeap = std::make_unique<Entry[]>(count);
    order = onHeap.get();
  }
  bool ordered = true;  // keys rising: names in order, none twice
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = searchKeyOf(fields[i].name) << Seq::kSlotBits | i;
    ordered &= i == 0 || (order[i] >> Seq::kSlotBits) > (order[i - 1] >> Seq::kSlotBits);
  }
  if (!ordered) count = sortByName(fields, order, count);
  makeFields(fields, order, count);
}

// Replaces the fields with the kept ones of fields, in the order given.
void UniversalFieldGroup::makeFields(const UniversalFieldSource* fields, const std::uint64_t* order,
                                     std::size_t kept) {
  fields_.assignMade(
      static_cast<std::uint32_t>(kept), [fields, order](UniversalField* place, std::size_t i) {
        const UniversalFieldSource& s = fields[order[i] & Seq::kSlotMask];
        const bool text = s.type == IField::TYPE_STRING;
        auto* field =
            new (place) UniversalField(s.name, text ? s.value.data() : nullptr, s.value.size());
        if (text) return order[i] >> Seq::kSlotBits;
        try {
          if (s.type == IField::TYPE_LIST) {
            auto list = std::make_unique<UniversalFieldGroupList>();
            list->assignEntries(s.entries, s.entries != nullptr ? s.entryCount : 0);
            field->list_ = std::move(list);
            field->type_ = IField::TYPE_LIST;
          } else {
            setSourceValue(*field, s);
          }
        } catch (...) {
          field->~UniversalField();
          throw;
        }
        return order[i] >> Seq::kSlotBits;
      });
  count_ = static_cast<unsigned int>(kept);
  cursor_ = kept == 0 ? kEnd : 0;
}

void UniversalFieldGroupList::assignEntries(const UniversalFieldSources* entries,
                                            std::size_t count) {
  if (count > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
  groups_.assignMade(static_cast<std::uint32_t>(count),
                     [entries](UniversalFieldGroup* place, std::size_t i) {
                       auto* group = new (place) UniversalFieldGroup();
                       try {
                         group->assignFields(entries[i].fields, entries[i].count);
                       } catch (...) {
                         group->~UniversalFieldGroup();
                         throw;
                       }
                       return std::uint64_t{0};
                     });
  count_ = static_cast<int>(count);
  cursor_ = count == 0 ? kEnd : 0;
}

std::size_t UniversalFieldGroup::viewAll(UniversalFieldView* out, std::size_t capacity) const {
  return viewFrom(out, 0, capacity);
}

std::size_t UniversalFieldGroup::viewFrom(UniversalFieldView* out, std::size_t at,
                                          std::size_t capacity) const noexcept {
  const std::size_t n = fields_.size();
  const std::size_t begin = at;
  at += n;
  if (at > capacity) {
    // No room: only counted, the lists' entries too.
    for (std::size_t i = 0; i < n; ++i) {
      const UniversalField& f = *fields_.at(i);
      if (f.type_ != IField::TYPE_LIST || !f.list_) continue;
      const auto& groups = f.list_->groups_;
      for (std::size_t k = 0; k < groups.size(); ++k)
        at = groups.at(k)->viewFrom(out, at, capacity);
    }
    return at;
  }
  // Members read once: the stores through out could alias them for all the compiler knows.
  const Seq::Entry* const entries = fields_.entries();
  UniversalFieldView* __restrict const first = out + begin;
  // The lists met, whose entries follow: the first few by place, any more by a second look.
  constexpr std::size_t kNoted = 4;
  const UniversalFieldGroupList* noted[kNoted];
  std::size_t lists = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const UniversalField& f =
        *fields_.slotAt(static_cast<std::uint32_t>(entries[i] & Seq::kSlotMask));
    const IField::ValueType type = f.type_;
    UniversalFieldView& v = first[i];
    v.field = &f;
    v.name = f.name_.c_str();
    v.type = type;
    v.text = type == IField::TYPE_STRING ? f.text_ : nullptr;
    v.list = nullptr;
    if (type == IField::TYPE_LIST && f.list_) {
      v.list = f.list_.get();
      if (lists < kNoted) noted[lists] = v.list;
      ++lists;
    }
  }
  const auto entriesOf = [&](const UniversalFieldGroupList& list) {
    const auto& groups = list.groups_;
    for (std::size_t k = 0; k < groups.size(); ++k) at = groups.at(k)->viewFrom(out, at, capacity);
  };
  if (lists <= kNoted) {
    for (std::size_t l = 0; l < lists; ++l) entriesOf(*noted[l]);
    return at;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i].list != nullptr) entriesOf(*first[i].list);
  }
  return at;
}

bool UniversalFieldGroup::textsIfShaped(const UniversalFieldShape* shape, std::size_t n,
                                        const char** texts) const {
  std::size_t at = 0;
  return textsFrom(shape, n, at, texts) && at == n;
}

namespace {

// The lists of a group that textsFrom met, whose entries come after the group's fields: the
// first few by place, any more by a second look at the group.
struct ListsMet {
  static constexpr std::size_t kNoted = 4;
  const UniversalFieldGroupList* noted[kNoted];
  std::size_t count = 0;
};

}  // namespace

bool UniversalFieldGroup::textsFrom(const UniversalFieldShape* shape, std::size_t n,
                                    std::size_t& at, const char** texts) const noexcept {
  // A group's fields, inline here for the message and for each entry of its lists alike.
  const auto fieldsOf = [shape, n, &at, texts](const UniversalFieldGroup& group,
                                               ListsMet& lists) noexcept {
    const std::size_t count = group.fields_.size();
    if (count > n - at) return false;
    const Seq::Entry* const entries = group.fields_.entries();
    const UniversalFieldShape* const expected = shape + at;
    const char** __restrict const out = texts + at;
    at += count;
    for (std::size_t i = 0; i < count; ++i) {
      const UniversalField& f =
          *group.fields_.slotAt(static_cast<std::uint32_t>(entries[i] & Seq::kSlotMask));
      // A name held inside the field is its bytes and zeros to the twelfth; a longer one keeps
      // its flag there, which no expected name has. The name and the type in two words, as the
      // shape holds them.
      const IField::ValueType type = f.type_;
      std::uint64_t head;
      std::uint32_t tail;
      const auto* bytes = reinterpret_cast<const char*>(&f.name_);  // its 12 bytes, as they are
      std::memcpy(&head, bytes, sizeof head);
      std::memcpy(&tail, bytes + sizeof head, sizeof tail);
      const std::uint64_t rest = tail | static_cast<std::uint64_t>(static_cast<std::uint32_t>(type))
                                            << 32;
      std::uint64_t wantHead;
      std::uint64_t wantRest;
      std::memcpy(&wantHead, expected[i].name, sizeof wantHead);
      std::memcpy(&wantRest, expected[i].name + sizeof wantHead, sizeof wantRest);
      if (((head ^ wantHead) | (rest ^ wantRest)) != 0) return false;
      out[i] = f.text_;  // read only for a text
      if (type == IField::TYPE_LIST) {
        if (!f.list_ || f.list_->groups_.size() != expected[i].count) return false;
        if (lists.count < ListsMet::kNoted) lists.noted[lists.count] = f.list_.get();
        ++lists.count;
      }
    }
    return true;
  };
  ListsMet lists;
  if (!fieldsOf(*this, lists)) return false;
  if (lists.count == 0) return true;
  // The entries of each list; an entry's own lists by a call of their own.
  const auto entriesOf = [&](const UniversalFieldGroupList& list) noexcept {
    const auto& groups = list.groups_;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      const UniversalFieldGroup& entry = *groups.at(k);
      ListsMet inner;
      const std::size_t begin = at;
      if (!fieldsOf(entry, inner)) return false;
      if (inner.count == 0) continue;
      at = begin;  // the entry again, with its lists
      if (!entry.textsFrom(shape, n, at, texts)) return false;
    }
    return true;
  };
  if (lists.count <= ListsMet::kNoted) {
    for (std::size_t l = 0; l < lists.count; ++l) {
      if (!entriesOf(*lists.noted[l])) return false;
    }
    return true;
  }
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const UniversalField& f = *fields_.at(i);
    if (f.type_ == IField::TYPE_LIST && !entriesOf(*f.list_)) return false;
  }
  return true;
}

const UniversalField* UniversalFieldGroup::find(const char* name) const {
  return findField(name);
}

std::size_t UniversalFieldGroup::locateKey(std::uint64_t key, bool& found) const noexcept {
  const Seq::Entry* const first = fields_.entries();
  const Seq::Entry* const end = first + fields_.size();
  const Seq::Entry* at = firstNotBelow(first, fields_.size(), key << Seq::kSlotBits);
  found = at != end && (*at >> Seq::kSlotBits) == key;
  return static_cast<std::size_t>(at - first);
}

std::size_t UniversalFieldGroup::locate(std::string_view name, bool& found) const noexcept {
  const std::uint64_t key = searchKey(name);
  // A name shorter than its key is told apart by the key alone.
  if (name.size() < kKeyBytes) return locateKey(key, found);
  const Seq::Entry* const first = fields_.entries();
  const auto before = [&](const Seq::Entry& entry, std::string_view) noexcept {
    const std::uint64_t entryKey = entry >> Seq::kSlotBits;
    if (entryKey != key) return entryKey < key;
    return restBefore(nameOf(*fields_.at(static_cast<std::size_t>(&entry - first))), name);
  };
  const auto at = static_cast<std::size_t>(
      std::lower_bound(first, first + fields_.size(), name, before) - first);
  found = at < fields_.size() && (first[at] >> Seq::kSlotBits) == key &&
          nameOf(*fields_.at(at)) == name;
  return at;
}

UniversalField* UniversalFieldGroup::findField(const char* name) const noexcept {
  return findInline(name);
}

// findField itself, for the reads that should not pay for a call.
[[gnu::always_inline]] inline UniversalField* UniversalFieldGroup::findInline(
    const char* name) const noexcept {
  if (name == nullptr) return nullptr;
  // The key of a short name is built while its end is looked for.
  std::uint64_t key = 0;
  std::size_t n = 0;
  for (; n < kKeyBytes && name[n] != '\0'; ++n) {
    key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[n])) << (8 * (4 - n));
  }
  if (n == kKeyBytes) {
    bool found = false;
    const std::size_t at = locate(nameView(name), found);
    return found ? fields_.at(at) : nullptr;
  }
  const std::size_t count = fields_.size();
  const Seq::Entry* at = firstNotBelow(fields_.entries(), count, key << Seq::kSlotBits);
  if (at == fields_.entries() + count || (*at >> Seq::kSlotBits) != key) return nullptr;
  return fields_.slotAt(static_cast<std::uint32_t>(*at & Seq::kSlotMask));
}

template <class Fill>
void UniversalFieldGroup::insertAt(std::size_t index, std::string_view name, Fill&& fill) {
  UniversalField& field = fields_.reserveSlot();
  field.makeNull();  // a slot left over from a failed fill may still hold something
  field.name_.assign(name.data(), name.size());
  std::forward<Fill>(fill)(field);
  fields_.commit(index, searchKey(name));
  ++count_;
  // The cursor names a field, not an index: a field added before it shifts it along.
  if (cursor_ != kEnd && index <= cursor_) ++cursor_;
}

template <class Fill>
void UniversalFieldGroup::addIfAbsent(const char* name, Fill&& fill) {
  if (name == nullptr) return;
  const std::string_view key = nameView(name);
  bool found = false;
  const std::size_t at = locate(key, found);
  if (!found) insertAt(at, key, std::forward<Fill>(fill));
}

// The message's reads by name, defined beside the group's so that each is that read itself
// rather than a call to it: reads by name are a message's most frequent calls.
[[gnu::flatten]] const char* UniversalMessage::getValueString(const char* name) const {
  return group_.UniversalFieldGroup::getValueString(name);
}

[[gnu::flatten]] long long UniversalMessage::getValueLong(const char* name) const {
  return group_.UniversalFieldGroup::getValueLong(name);
}

[[gnu::flatten]] int UniversalMessage::getValueInt(const char* name) const {
  return group_.UniversalFieldGroup::getValueInt(name);
}

[[gnu::flatten]] double UniversalMessage::getValueDouble(const char* name) const {
  return group_.UniversalFieldGroup::getValueDouble(name);
}
