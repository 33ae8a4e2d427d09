/// @file
/// Typed access to the fields of any message: fields named by their descriptors (generated per
/// FIX version in <orvo/fix/fix44.h>, <orvo/fix/fix42.h> and <orvo/fix/fix50sp2.h>) rather than
/// by tag-number texts.
///
/// A field descriptor is a type with
/// @code
///   static constexpr int tag;                 // 54
///   static constexpr const char* name;        // "Side"
///   static constexpr orvo::fix::FieldType type;
///   using value_type = ...;                   // what get answers and set takes
/// @endcode
/// and, for an enumerated field, its named values as static members (Side::Buy) and the table
/// `values` of every value with its name. The value types: std::string for texts, dates and
/// times, and data fields (bytes, which may hold SOH); std::int64_t for integers; double for
/// prices, quantities and amounts; bool for Y/N fields; Code<Field> for an enumerated field;
/// a repeating group's count field is walked and added to by entries() and add(), get answering
/// its number of entries.
///
/// The rules: set replaces a value that is there (whatever setter put it there), remove takes it
/// away (the field stays as a null field, which reads as absent and never goes on the wire), get
/// answers std::nullopt for a field that is absent or whose text is not of the field's type.
/// Every operation works on any IFieldGroup (UniversalMessage, UniversalFieldGroup, a group entry
/// of a received message) through its virtual interface.
///
/// Threads and ownership follow the message model's: one thread at a time per message. What get
/// answers is a value of its own, kept as long as the caller likes. An entry range walks the list
/// with the list's own cursor; walking one list twice at once interleaves.
///
/// @code
///   using namespace orvo::fix44;
///   NewOrderSingle order;                       // a UniversalMessage with MsgType D
///   order.set<ClOrdID>("ORD-1");
///   order.set<Side>(Side::Buy);
///   order.set<OrderQty>(1000);
///   order.set<OrderQty>(2000);                  // replaces
///   orvo::fix::Group party;
///   party.set<PartyID>("ACC1");
///   order.add<NoPartyIDs>(party);               // appended; the message keeps a copy
///
///   if (orvo::fix::get<OrdStatus>(report) == OrdStatus::Filled) ...
///   for (const IFieldGroup& entry : orvo::fix::entries<NoMDEntries>(snapshot))
///     std::optional<double> px = orvo::fix::get<MDEntryPx>(entry);
/// @endcode
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "orvo/fix/dictionary.h"
#include "orvo/message.h"

namespace orvo::fix {

/// One value of an enumerated field with its name, for the generated `values` tables.
struct NamedValue {
  std::string_view value;  ///< on the wire: "2"
  std::string_view name;   ///< "FILLED"
};

/// A value of the enumerated field Field, as it is on the wire ("2" for OrdStatus Filled). The
/// named values are constants of the descriptor (OrdStatus::Filled); a value read from a message
/// may be any text, named or not. It holds its text itself, up to kCapacity bytes (the longest
/// value of any enumeration is 16): a longer text on the wire reads as absent.
template <class Field>
class Code {
 public:
  static constexpr std::size_t kCapacity = 31;

  /// wire is cut at kCapacity bytes (see fits()).
  constexpr explicit Code(std::string_view wire) noexcept
      : size_(static_cast<unsigned char>(wire.size() < kCapacity ? wire.size() : kCapacity)) {
    for (std::size_t i = 0; i < size_; ++i) text_[i] = wire[i];
  }
  static constexpr bool fits(std::string_view wire) noexcept { return wire.size() <= kCapacity; }
  /// The wire text.
  constexpr std::string_view wire() const noexcept { return std::string_view(text_, size_); }
  /// The value's name in the dictionary's spelling ("FILLED"); empty for a value it does not
  /// name.
  constexpr std::string_view name() const noexcept {
    for (const NamedValue& v : Field::values) {
      if (v.value == wire()) return v.name;
    }
    return {};
  }
  /// True for one of the field's named values.
  constexpr bool known() const noexcept { return !name().empty(); }
  friend constexpr bool operator==(const Code& a, const Code& b) noexcept {
    return a.wire() == b.wire();
  }
  friend constexpr bool operator!=(const Code& a, const Code& b) noexcept { return !(a == b); }

 private:
  char text_[kCapacity]{};
  unsigned char size_;
};

/// A message type's descriptor base: generated message types derive from Message and name
/// their MsgType, their name and their required fields (at the top level, those of required
/// components included).
class Message;

namespace detail {

/// A tag's number as the field name the message model keys it by ("54").
class TagName {
 public:
  explicit TagName(int tag) noexcept {
    const std::to_chars_result r = std::to_chars(text_, text_ + sizeof text_ - 1, tag);
    *r.ptr = '\0';
  }
  const char* c_str() const noexcept { return text_; }

 private:
  char text_[12];
};

template <class T>
struct IsCode : std::false_type {};
template <class F>
struct IsCode<Code<F>> : std::true_type {};

constexpr bool is_data(FieldType type) noexcept {
  return type == FieldType::data || type == FieldType::xml_data;
}

/// Sets text as the field's value, replacing what is there (whatever setter put it there).
inline void put_text(IFieldGroup& group, const char* name, std::string_view text) {
  // The setter wants a NUL-terminated text: a short one is made on the stack.
  char small[64];
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    group.setValue(name, small);
    return;
  }
  group.setValue(name, std::string(text).c_str());
}

inline void put_bytes(IFieldGroup& group, const char* name, std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw std::length_error("a data field of 2 GiB or more");
  }
  const int size = static_cast<int>(bytes.size());
  if (const IField* there = group.getField(name)) {
    const_cast<IField*>(there)->setValueBinary(bytes.data(), size);  // NOLINT: as above
    return;
  }
  group.setValueBinary(name, bytes.data(), size);
}

inline std::optional<std::string_view> text_of(const IFieldGroup& group, const char* name) {
  const IField* field = group.getField(name);
  if (field == nullptr || field->isNullValue() || field->getDataType() == IField::TYPE_LIST) {
    return std::nullopt;
  }
  if (field->getDataType() == IField::TYPE_BINARY) {
    int size = 0;
    const void* data = field->getValueBinary(size);
    return std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size));
  }
  const char* text = field->getValueString();
  if (text == nullptr) return std::nullopt;
  return std::string_view(text);
}

template <class Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  const char* end = text.data() + text.size();
  const std::from_chars_result r = std::from_chars(text.data(), end, value);
  if (r.ec != std::errc() || r.ptr != end || text.empty()) return std::nullopt;
  return value;
}

inline std::optional<double> parse_decimal(std::string_view text) {
  // A number the message model wrote for a double ("%.60f") or the wire's "1.25"; an integer
  // text too.
  std::optional<double> value = parse_number<double>(text);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

}  // namespace detail

/// The shortest text that reads back as value ("1.25", "1000"); std::invalid_argument for a NaN
/// or an infinity, which FIX cannot carry.
inline std::string decimal_text(double value) {
  if (!std::isfinite(value)) throw std::invalid_argument("FIX carries no NaN or infinity");
  // Prices and quantities have few decimals: a value that is a whole number of 10^-8 is written
  // from that number, which reads back as the same double (both round the same exact decimal).
  constexpr double kScale = 1e8;
  const double scaled = std::nearbyint(value * kScale);
  if (std::fabs(scaled) < 9e15 && scaled / kScale == value) {
    const auto units = static_cast<long long>(scaled);
    const unsigned long long magnitude =
        units < 0 ? 0ULL - static_cast<unsigned long long>(units) : units;
    std::string out = units < 0 ? "-" : "";
    out += std::to_string(magnitude / 100000000ULL);
    unsigned long long fraction = magnitude % 100000000ULL;
    if (fraction != 0) {
      char digits[9] = "00000000";
      for (int i = 7; i >= 0; --i, fraction /= 10)
        digits[i] = static_cast<char>('0' + fraction % 10);
      int size = 8;
      while (digits[size - 1] == '0') --size;
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(size));
    }
    return out;
  }
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
  std::string out(text, r.ptr);
  // FIX decimals have no exponent: 1e-05 is written 0.00001.
  if (out.find('e') != std::string::npos) {
    const std::to_chars_result fixed =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    out.assign(text, fixed.ptr);
  }
  return out;
}

/// The value of Field in group, or std::nullopt when it is absent or not of the field's type.
template <class Field>
std::optional<typename Field::value_type> get(const IFieldGroup& group) {
  using V = typename Field::value_type;
  const detail::TagName name(Field::tag);
  if constexpr (Field::type == FieldType::num_in_group) {
    const IFieldGroupList* list = group.getValueList(name.c_str());
    if (list != nullptr) return static_cast<V>(list->size());
    const std::optional<std::string_view> text = detail::text_of(group, name.c_str());
    if (!text) return std::nullopt;
    return detail::parse_number<V>(*text);
  } else {
    const std::optional<std::string_view> text = detail::text_of(group, name.c_str());
    if (!text) return std::nullopt;
    if constexpr (std::is_same_v<V, std::string>) {
      return std::string(*text);
    } else if constexpr (std::is_same_v<V, bool>) {
      if (*text == "Y") return true;
      if (*text == "N") return false;
      return std::nullopt;
    } else if constexpr (std::is_same_v<V, double>) {
      return detail::parse_decimal(*text);
    } else if constexpr (detail::IsCode<V>::value) {
      if (!V::fits(*text)) return std::nullopt;
      return V(*text);
    } else {
      static_assert(std::is_integral_v<V>, "a field descriptor of an unknown value type");
      return detail::parse_number<V>(*text);
    }
  }
}

/// True when Field is in group with a value.
template <class Field>
bool has(const IFieldGroup& group) {
  const detail::TagName name(Field::tag);
  const IField* field = group.getField(name.c_str());
  return field != nullptr && !field->isNullValue();
}

/// What set takes for a field: a text as std::string_view, any other value as itself.
template <class Field>
using SetValue = std::conditional_t<std::is_same_v<typename Field::value_type, std::string>,
                                    std::string_view, typename Field::value_type>;

/// Sets Field to value, replacing the value that is there. Not for a group's count field (see
/// add). Throws std::invalid_argument for a NaN or infinite double, std::bad_alloc.
template <class Field>
void set(IFieldGroup& group, SetValue<Field> value) {
  static_assert(Field::type != FieldType::num_in_group,
                "a repeating group is filled with add<CountField>(entry)");
  using V = typename Field::value_type;
  const detail::TagName name(Field::tag);
  if constexpr (std::is_same_v<V, std::string>) {
    if constexpr (detail::is_data(Field::type)) {
      detail::put_bytes(group, name.c_str(), value);
    } else {
      detail::put_text(group, name.c_str(), value);
    }
  } else if constexpr (std::is_same_v<V, bool>) {
    detail::put_text(group, name.c_str(), value ? "Y" : "N");
  } else if constexpr (std::is_same_v<V, double>) {
    detail::put_text(group, name.c_str(), decimal_text(value));
  } else if constexpr (detail::IsCode<V>::value) {
    detail::put_text(group, name.c_str(), value.wire());
  } else {
    static_assert(std::is_integral_v<V>, "a field descriptor of an unknown value type");
    char text[24];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    detail::put_text(group, name.c_str(), std::string_view(text, r.ptr - text));
  }
}

/// Takes Field away: afterwards it reads as absent and is not encoded. A count field takes its
/// entries with it.
template <class Field>
void remove(IFieldGroup& group) {
  const detail::TagName name(Field::tag);
  if (const IField* there = group.getField(name.c_str())) {
    if (there->getDataType() == IField::TYPE_LIST) {
      const UniversalFieldGroupList none;
      const_cast<IField*>(there)->setValue(&none);  // NOLINT: the group's own field
    }
    group.setValue(name.c_str(), static_cast<const char*>(nullptr));
  }
}

/// Appends a copy of entry to the repeating group that CountField counts (NoPartyIDs), making
/// the group when it is not there yet.
template <class CountField>
void add(IFieldGroup& group, const UniversalFieldGroup& entry) {
  static_assert(CountField::type == FieldType::num_in_group,
                "add takes the count field of a repeating group");
  const detail::TagName name(CountField::tag);
  if (const IFieldGroupList* list = group.getValueList(name.c_str())) {
    // The message's own list, which it lends as const.
    const_cast<IFieldGroupList*>(list)->put(&entry);  // NOLINT: see above
    return;
  }
  UniversalFieldGroupList fresh;
  fresh.put(&entry);
  if (const IField* there = group.getField(name.c_str())) {
    const_cast<IField*>(there)->setValue(&fresh);  // NOLINT: a null or text field takes the list
  } else {
    group.setValue(name.c_str(), &fresh);
  }
}

/// The entries of a repeating group, for a range-for; empty when the group is absent.
class Entries {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = IFieldGroup;
    using difference_type = std::ptrdiff_t;
    using pointer = const IFieldGroup*;
    using reference = const IFieldGroup&;

    iterator() = default;
    iterator(const IFieldGroupList* list, const IFieldGroup* at) : list_(list), at_(at) {}
    reference operator*() const { return *at_; }
    pointer operator->() const { return at_; }
    iterator& operator++() {
      at_ = list_->getNext();
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const iterator& a, const iterator& b) { return a.at_ != b.at_; }

   private:
    const IFieldGroupList* list_ = nullptr;
    const IFieldGroup* at_ = nullptr;
  };

  explicit Entries(const IFieldGroupList* list) : list_(list) {}
  iterator begin() const {
    return list_ != nullptr ? iterator(list_, list_->getFirst()) : iterator();
  }
  iterator end() const { return iterator(list_, nullptr); }
  int size() const { return list_ != nullptr ? list_->size() : 0; }
  bool empty() const { return size() == 0; }

 private:
  const IFieldGroupList* list_;
};

/// The entries of the repeating group that CountField counts.
template <class CountField>
Entries entries(const IFieldGroup& group) {
  static_assert(CountField::type == FieldType::num_in_group,
                "entries takes the count field of a repeating group");
  const detail::TagName name(CountField::tag);
  return Entries(group.getValueList(name.c_str()));
}

/// The typed operations as members of Base (a UniversalFieldGroup or a UniversalMessage); the
/// setters return the object, so that they chain.
template <class Base>
class WithTypedFields : public Base {
 public:
  using Base::Base;

  template <class Field>
  WithTypedFields& set(SetValue<Field> value) {
    orvo::fix::set<Field>(*this, value);
    return *this;
  }
  template <class Field>
  std::optional<typename Field::value_type> get() const {
    return orvo::fix::get<Field>(*this);
  }
  template <class Field>
  bool has() const {
    return orvo::fix::has<Field>(*this);
  }
  template <class Field>
  void remove() {
    orvo::fix::remove<Field>(*this);
  }
  template <class CountField>
  WithTypedFields& add(const UniversalFieldGroup& entry) {
    orvo::fix::add<CountField>(*this, entry);
    return *this;
  }
  template <class CountField>
  Entries entries() const {
    return orvo::fix::entries<CountField>(*this);
  }
};

/// A group entry being filled, with the typed operations as members.
using Group = WithTypedFields<UniversalFieldGroup>;

/// A message with the typed operations as members. The generated message types derive from it
/// (fix44::NewOrderSingle is a Message with MsgType D); it is a UniversalMessage, sent and
/// copied as any.
class Message : public WithTypedFields<UniversalMessage> {
 public:
  Message() = default;
  explicit Message(const char* msg_type) : WithTypedFields(nullptr, msg_type) {}
};

/// A value as a person reads it: an enumerated value by its name (its wire text when it has
/// none), a decimal without exponent, a flag as Y or N.
template <class Field>
std::string to_text(const Code<Field>& value) {
  return std::string(value.known() ? value.name() : value.wire());
}
inline std::string to_text(double value) {
  return decimal_text(value);
}
inline std::string to_text(std::int64_t value) {
  return std::to_string(value);
}
inline std::string to_text(bool value) {
  return value ? "Y" : "N";
}
inline std::string to_text(const std::string& value) {
  return value;
}

/// " Name=value" for each of Fields that group has, in the order given:
/// describe<ExecType, OrdStatus, CumQty>(report) is " ExecType=TRADE OrdStatus=FILLED CumQty=1000".
template <class... Fields>
std::string describe(const IFieldGroup& group) {
  std::string line;
  const auto show = [&](auto value, const char* name) {
    if (value) line.append(" ").append(name).append("=").append(to_text(*value));
  };
  (show(get<Fields>(group), Fields::name), ...);
  return line;
}

/// True when message is of the generated message type Type (its MsgType).
template <class Type>
bool is(const IMessage& message) {
  const char* type = message.getMsgType();
  return type != nullptr && std::strcmp(type, Type::msg_type) == 0;
}

}  // namespace orvo::fix
