/// @file
/// The message model: named, typed fields, groups of fields keyed by name, lists of groups, and
/// messages, with their line-oriented text rendering.
///
/// UniversalField holds one value: an int, a long long, a double, a text, binary bytes or a
/// UniversalFieldGroupList. Any field reads as text or as a number; the field converts on demand.
/// UniversalFieldGroup keeps at most one field per name, in byte order of the names ("100" before
/// "35" before "9" before "SID"). UniversalFieldGroupList keeps groups in the order they were put.
/// UniversalMessage is a group that also answers for the message type ("35") and the session
/// identifier ("SID").
///
/// Ownership: setters copy what they are given, deeply; the caller keeps what it passed. Getters
/// return pointers into the object; callers never free them. A field's values stay valid until
/// that field's value changes (its name until setName); the number text of getValueString until
/// the next getValueString of the same field. Fields of a group and groups of a list stay valid
/// until the group or list is assigned to or destroyed; adding others never moves them.
/// Null pointers: a null text or list handed to a field's setValue changes nothing; a null name
/// reads as absent (null, 0, 0.0) and writes nothing.
/// Threads: one thread at a time per object. Even the const reads move the built-in cursors and
/// rewrite a field's number text, so two readers of one message conflict.
/// Errors: nothing here reports an error except UniversalFieldGroupList::put, which throws a new
/// AssertExceptionKV (the catcher deletes it) for a group of a foreign implementation. Exhausted
/// memory throws std::bad_alloc and leaves the object as it was; so does adding a field to a group
/// that holds 2^24 (16,777,216) of them, or a group to a list that holds as many.
///
/// Example:
/// @code
///   UniversalFieldGroupList parties;
///   UniversalFieldGroup party;
///   party.setValue("448", "ACC1");
///   parties.put(&party);
///   UniversalMessage order("S1", "D");
///   order.setValueInt("38", 1000);
///   order.setValue("453", &parties);
///   int quantity = order.getValueInt("38");  // 1000; 0 had it been absent
///   order.printState(std::cout);             // "<message>\n<group>\nfield: 35 = D\n..."
/// @endcode
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "orvo/export.h"
#include "orvo/message/field_name.h"
#include "orvo/message/stable_seq.h"
namespace orvo::detail {
class TextSink;
}  // namespace orvo::detail

class IFieldGroupList;
class UniversalFieldGroup;
class UniversalFieldGroupList;

/// One named value.
class ORVO_API IField {
 public:
  /// The kind of a field's value; the numbers are part of the interface.
  enum ValueType {
    TYPE_NULL = 0,
    TYPE_INT = 1,
    TYPE_STRING = 2,
    TYPE_LIST = 3,
    TYPE_DOUBLE = 4,
    TYPE_LONG = 5,
    TYPE_BINARY = 6
  };

  IField() = default;
  IField(const IField&) = default;
  IField& operator=(const IField&) = default;

  virtual ~IField();
  virtual ValueType getDataType() const = 0;
  virtual void setName(const char* name) = 0;
  virtual const char* getName() const = 0;
  virtual bool isNullValue() const = 0;
  virtual void setValue(const IFieldGroupList* list) = 0;
  virtual void setValue(const char* text) = 0;
  virtual const char* getValueString() const = 0;
  virtual void setValueLong(long long value) = 0;
  virtual long long getValueLong() const = 0;
  virtual void setValueInt(int value) = 0;
  virtual int getValueInt() const = 0;
  virtual void setValueDouble(double value) = 0;
  virtual double getValueDouble() const = 0;
  virtual const IFieldGroupList* getValueList() const = 0;
  virtual void setValueBinary(const void* data, int size) = 0;
  virtual const void* getValueBinary(int& size) const = 0;
};

/// A set of fields keyed by name, walked in name order with a built-in cursor.
class ORVO_API IFieldGroup {
 public:
  IFieldGroup() = default;
  IFieldGroup(const IFieldGroup&) = default;
  IFieldGroup& operator=(const IFieldGroup&) = default;

  virtual ~IFieldGroup();
  virtual void setValue(const char* name, const IFieldGroupList* list) = 0;
  virtual void setValue(const char* name, const char* text) = 0;
  virtual const char* getValueString(const char* name) const = 0;
  virtual const IFieldGroupList* getValueList(const char* name) const = 0;
  virtual void setValueLong(const char* name, long long value) = 0;
  virtual long long getValueLong(const char* name) const = 0;
  virtual void setValueInt(const char* name, int value) = 0;
  virtual int getValueInt(const char* name) const = 0;
  virtual void setValueDouble(const char* name, double value) = 0;
  virtual double getValueDouble(const char* name) const = 0;
  virtual void setValueBinary(const char* name, const void* data, int size) = 0;
  virtual const void* getValueBinary(const char* name, int& size) const = 0;
  virtual void putField(const IField* field) = 0;
  virtual const IField* getField(const char* name) const = 0;
  virtual const IField* getFirst() const = 0;
  virtual const IField* getNext() const = 0;
  virtual unsigned int size() const = 0;
};

/// An ordered sequence of field groups with a built-in cursor.
class ORVO_API IFieldGroupList {
 public:
  IFieldGroupList() = default;
  IFieldGroupList(const IFieldGroupList&) = default;
  IFieldGroupList& operator=(const IFieldGroupList&) = default;

  virtual ~IFieldGroupList();
  virtual void put(const IFieldGroup* group) = 0;
  virtual const IFieldGroup* getFirst() const = 0;
  virtual const IFieldGroup* getNext() const = 0;
  virtual int size() const = 0;
};

/// The field. Names of up to 11 bytes, and texts and binary blocks of up to 63, are kept inside
/// the field itself, so a typical field costs no allocation beyond its share of its group's.
class ORVO_API UniversalField : public IField {
 public:
  UniversalField();
  UniversalField(const char* name);  ///< a null name gives an empty name
  UniversalField(const char* name, const char* value);
  UniversalField(const char* name, int value);
  UniversalField(const char* name, long long value);
  UniversalField(const char* name, double value);
  UniversalField(const char* name, const IFieldGroupList* value);
  UniversalField(const UniversalField& other);
  UniversalField& operator=(const UniversalField& other);

  ~UniversalField() override;
  ValueType getDataType() const override;
  void setName(const char* name) override;  ///< a null name changes nothing
  const char* getName() const override;
  bool isNullValue() const override;
  /// A list of another IFieldGroupList implementation is copied group by group through put.
  void setValue(const IFieldGroupList* list) override;
  void setValue(const char* text) override;
  /// The same for a text of size bytes that need not end with a NUL (and holds none: a NUL
  /// would cut it short when read), without measuring it. A null text changes nothing.
  void setValueString(const char* text, std::size_t size);
  /// Null for a null or binary field; a number's text is the whole "%.60f" text for any double.
  const char* getValueString() const override;
  void setValueLong(long long value) override;
  /// Texts parse like atoll; numbers that do not fit saturate (NaN reads as 0).
  long long getValueLong() const override;
  void setValueInt(int value) override;
  /// Texts and doubles that do not fit saturate at INT_MIN or INT_MAX (NaN reads as 0); a long
  /// long gives its low 32 bits.
  int getValueInt() const override;
  void setValueDouble(double value) override;
  double getValueDouble() const override;
  const IFieldGroupList* getValueList() const override;
  /// A negative size or null data with a positive size stores an empty value.
  void setValueBinary(const void* data, int size) override;
  const void* getValueBinary(int& size) const override;

  /// "field: <name> = <value text>\n"; a null or binary field shows an empty value text.
  std::string toString() const;

 protected:
  /// Releases the storage of the current value; the type is left for the caller to set.
  void free() noexcept;
  /// Makes this field a deep copy of source, the value set through the virtual setters (the name
  /// is skipped when source is this field).
  void copy(const UniversalField& source);

 private:
  friend class UniversalFieldGroup;
  static constexpr std::size_t kBufferSize = 64;

  /// For UniversalFieldGroup::assignFields: a field of name holding a text of size bytes, or a
  /// null field for a null text.
  ORVO_NO_EXPORT UniversalField(std::string_view name, const char* text, std::size_t size);
  ORVO_NO_EXPORT void copyValueFrom(const IField& source);
  ORVO_NO_EXPORT void copyOwnedValue(const UniversalField& other);
  ORVO_NO_EXPORT bool copyWithoutAllocating(const UniversalField& source);
  ORVO_NO_EXPORT void appendLine(orvo::detail::TextSink& out) const;
  ORVO_NO_EXPORT void makeNull() noexcept;
  /// For UniversalMessage::assignInPlace: source's value, when source has this field's name.
  ORVO_NO_EXPORT bool takeInPlace(const UniversalField& source);
  ORVO_NO_EXPORT void storeBytes(const char* data, std::size_t size, bool terminate, char*& target);
  bool ownsHeap(const char* p) const noexcept { return p != nullptr && p != textBuffer_; }

  orvo::detail::FieldName name_;
  ValueType type_ = TYPE_NULL;
  /// The text: either textBuffer_ (short texts) or a malloc block. For a double whose text does
  /// not fit textBuffer_, the malloc block getValueString writes the whole text into; else null.
  mutable char* text_ = nullptr;
  int intValue_ = 0;
  long long longValue_ = 0;
  double doubleValue_ = 0.0;
  std::unique_ptr<UniversalFieldGroupList> list_;
  int binarySize_ = 0;
  char* binary_ = nullptr;  ///< textBuffer_ (up to 64 bytes) or a malloc block
  mutable char textBuffer_[kBufferSize];
};

/// One field of a UniversalFieldGroup as UniversalFieldGroup::view hands it out, for a reader
/// that takes every field of a group in turn (an encoder) without a virtual call per field.
/// The pointers belong to the field and stay valid as long as its own getters' results do.
struct UniversalFieldView {
  const UniversalField* field;  ///< the field itself, for the other types' values
  const char* name;             ///< the name, NUL-terminated; 8 bytes can always be read
  /// A TYPE_STRING field's text, else null. Its first 64 bytes can always be read, past its NUL
  /// too (they lie in the field or in the text's own block), so a reader may load it in 16s.
  const char* text;
  const UniversalFieldGroupList* list;  ///< a TYPE_LIST field's list, else null
  IField::ValueType type;
};

struct UniversalFieldSources;

/// One field for UniversalFieldGroup::assignFields: its name and a text, binary bytes, or a
/// list whose entries are given the same way. The caller keeps what the views point to; it is
/// read during the call only.
struct UniversalFieldSource {
  std::string_view name;                 ///< no NUL among its bytes
  IField::ValueType type;                ///< TYPE_STRING, TYPE_BINARY or TYPE_LIST
  std::string_view value;                ///< the text (no NUL among its bytes) or the bytes
  const UniversalFieldSources* entries;  ///< a list's entries, entryCount of them
  std::size_t entryCount;
};

/// The fields of one group for assignFields: count of them at fields.
struct UniversalFieldSources {
  const UniversalFieldSource* fields;
  std::size_t count;
};

/// One field as UniversalFieldGroup::textsIfShaped expects it: what an encoder keeps of a
/// message it wrote before, so that the next message of the same fields costs it no view and
/// no comparison of its own per field.
struct UniversalFieldShape {
  char name[12];        ///< the name, of at most 11 bytes, and zeros after it to the 12th
  std::int32_t type;    ///< its IField::ValueType, right after the name
  std::uint32_t count;  ///< a TYPE_LIST field's entries; 0 for any other
};
static_assert(sizeof(UniversalFieldShape) == 20, "a shape's name and type are two words");

/// The field group.
class ORVO_API UniversalFieldGroup : public IFieldGroup {
 public:
  UniversalFieldGroup();
  UniversalFieldGroup(const UniversalFieldGroup& other);
  UniversalFieldGroup& operator=(const UniversalFieldGroup& other);

  ~UniversalFieldGroup() override;
  /// Adds a field holding a copy of list (a null field for a null list) when name is free.
  void setValue(const char* name, const IFieldGroupList* list) override;
  /// Adds or replaces: the only setter that changes an existing field. A null text makes the
  /// field null.
  void setValue(const char* name, const char* text) override;
  const char* getValueString(const char* name) const override;
  const IFieldGroupList* getValueList(const char* name) const override;
  /// The number setters, setValueBinary and putField add a field only when the name is free.
  void setValueLong(const char* name, long long value) override;
  long long getValueLong(const char* name) const override;
  void setValueInt(const char* name, int value) override;
  int getValueInt(const char* name) const override;
  void setValueDouble(const char* name, double value) override;
  double getValueDouble(const char* name) const override;
  void setValueBinary(const char* name, const void* data, int size) override;
  const void* getValueBinary(const char* name, int& size) const override;
  /// A field of another IField implementation is copied through its interface.
  void putField(const IField* field) override;
  const IField* getField(const char* name) const override;
  const IField* getFirst() const override;
  /// Stays at the end position (null) after the last field until getFirst.
  const IField* getNext() const override;
  unsigned int size() const override;

  /// Views of this group's fields in name order, from the from-th on, into out[0, capacity):
  /// returns how many it wrote, fewer than capacity only when the group has no more. The
  /// same fields getFirst and getNext give, without a virtual call; the cursor stays where it is.
  /// The views point into this group's fields (see UniversalFieldView); the caller frees nothing.
  /// It writes nothing of the group's, so threads may call it at once while no thread changes
  /// the group (nor walks it with the cursor).
  std::size_t view(std::size_t from, UniversalFieldView* out, std::size_t capacity) const;

  /// Replaces this group's fields with count new ones, made in one step: the group then holds
  /// what setting each on an empty group would give it (setValue for a text, setValueBinary for
  /// bytes, a list of the entries given, each entry made the same way; a field of another type
  /// is a null field), in one allocation for the group and one for each list's entries beside
  /// the list itself, the cursors on the first field and entry. Names in any order; of two with
  /// the same name the first is kept. fields may point into this group's own fields. Throws
  /// std::bad_alloc and then leaves the group as it was.
  void assignFields(const UniversalFieldSource* fields, std::size_t count);
  /// The same into this group's own fields where it holds exactly those (the same names, given
  /// here in the group's order, by name; each list as many entries of the same): a value that
  /// fits inside its field then allocates nothing, and the cursors go to the first field and
  /// entry. False where the group holds other fields; it may then hold some of the new values,
  /// and assignFields makes it whole.
  bool assignInPlace(const UniversalFieldSource* fields, std::size_t count);

  /// Views of every field under this group in one call, for an encoder: this group's fields in
  /// name order, then the entries of each of its lists in turn (lists in name order, entries in
  /// the order put), each entry given the same way, its own lists' entries after its fields.
  /// Writes them into out[0, capacity) and returns how many there are in all; when that is more
  /// than capacity, out holds only a part of them, and a larger out is needed. Like view, it
  /// moves no cursor and writes nothing of the group's.
  std::size_t viewAll(UniversalFieldView* out, std::size_t capacity) const;

  /// The texts of every field under this group, in viewAll's order, when those fields are
  /// exactly shape[0, n): the same names, types and lists' entry counts, in that order. Then
  /// texts[i] is the i-th field's text where that field is TYPE_STRING (as a view's text: valid
  /// as getValueString's would be, its first 64 bytes readable), and the answer is true; for a
  /// field of any other type texts[i] is not to be read. False where anything differs, a name
  /// is longer than 11 bytes or the fields are more or fewer; texts then holds nothing to rely
  /// on. texts has room for n. Like view, it moves no cursor and writes nothing of the group's.
  bool textsIfShaped(const UniversalFieldShape* shape, std::size_t n, const char** texts) const;

  /// "<group>\n", the fields in name order (lists nested), "</group>\n". Null and binary fields
  /// are left out. Leaves this group's cursor alone and each rendered list's at its end.
  std::string toString() const;

 protected:
  const UniversalField* find(const char* name) const;

 private:
  friend class UniversalMessage;
  friend class UniversalFieldGroupList;
  static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

  ORVO_NO_EXPORT void appendTo(orvo::detail::TextSink& out) const;
  /// assignFields' and assignInPlace's value of one field; false for a null value.
  ORVO_NO_EXPORT static inline bool setSourceValue(UniversalField& field,
                                                   const UniversalFieldSource& s);
  /// assignFields' making: the fields of order's places (search keys above places), in order.
  ORVO_NO_EXPORT void makeFields(const UniversalFieldSource* fields, const std::uint64_t* order,
                                 std::size_t kept);
  /// viewAll's work from out[at] on: returns where the next group's views go.
  ORVO_NO_EXPORT std::size_t viewFrom(UniversalFieldView* out, std::size_t at,
                                      std::size_t capacity) const noexcept;
  /// textsIfShaped's work from shape[at] on; at moves past this group's fields and entries.
  ORVO_NO_EXPORT bool textsFrom(const UniversalFieldShape* shape, std::size_t n, std::size_t& at,
                                const char** texts) const noexcept;
  /// For UniversalMessage::assignInPlace: other's values, when other has the same fields.
  ORVO_NO_EXPORT bool takeInPlace(const UniversalFieldGroup& other);
  /// Where name is or would go; found tells which.
  ORVO_NO_EXPORT std::size_t locate(std::string_view name, bool& found) const noexcept;
  /// The same by search key, for names shorter than a key.
  ORVO_NO_EXPORT std::size_t locateKey(std::uint64_t key, bool& found) const noexcept;
  ORVO_NO_EXPORT UniversalField* findField(const char* name) const noexcept;
  ORVO_NO_EXPORT inline UniversalField* findInline(const char* name) const noexcept;
  /// A new null field named name at position index, filled by fill before it joins the group.
  template <class Fill>
  ORVO_NO_EXPORT void insertAt(std::size_t index, std::string_view name, Fill&& fill);
  template <class Fill>
  ORVO_NO_EXPORT void addIfAbsent(const char* name, Fill&& fill);

  mutable std::size_t cursor_ = kEnd;  ///< index of the field under the cursor, or kEnd
  orvo::detail::StableSeq<UniversalField> fields_;  ///< sorted by name
  unsigned int count_ = 0;
};

/// The group list.
class ORVO_API UniversalFieldGroupList : public IFieldGroupList {
 public:
  UniversalFieldGroupList();
  UniversalFieldGroupList(const UniversalFieldGroupList& other);
  UniversalFieldGroupList& operator=(const UniversalFieldGroupList& other);

  ~UniversalFieldGroupList() override;
  /// Appends a deep copy of a UniversalFieldGroup, or of a UniversalMessage's group; a null
  /// group does nothing. Throws new AssertExceptionKV for any other implementation.
  void put(const IFieldGroup* group) override;
  const IFieldGroup* getFirst() const override;
  /// From the end position (null) moves on to the first group again.
  const IFieldGroup* getNext() const override;
  int size() const override;

  /// The index-th group in the order put, or null past the last: getFirst and getNext without a
  /// virtual call, and the cursor stays where it is. The list keeps the group. Like view, it
  /// writes nothing.
  const UniversalFieldGroup* groupAt(std::size_t index) const;

 private:
  friend class UniversalField;
  friend class UniversalFieldGroup;
  static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

  /// For UniversalMessage::assignInPlace: other's values, when other has as many groups of the
  /// same fields.
  ORVO_NO_EXPORT bool takeInPlace(const UniversalFieldGroupList& other);
  /// For UniversalFieldGroup::assignFields: count entries, each made from its sources.
  ORVO_NO_EXPORT void assignEntries(const UniversalFieldSources* entries, std::size_t count);
  /// For UniversalFieldGroup::assignInPlace: the entries' sources into the groups held.
  ORVO_NO_EXPORT bool assignInPlace(const UniversalFieldSources* entries, std::size_t count);

  mutable std::size_t cursor_ = kEnd;  ///< index of the group under the cursor, or kEnd
  orvo::detail::StableSeq<UniversalFieldGroup> groups_;  ///< in the order put
  int count_ = 0;
};

/// Thrown by pointer from UniversalFieldGroupList::put; the catcher deletes it.
class ORVO_API AssertExceptionKV {};

/// A message: a field group with the message type in field "35" and the session identifier in
/// field "SID".
class ORVO_API IMessage : public IFieldGroup {
 public:
  static const char* const TAG_SID;       ///< "SID"
  static const char* const TAG_RID;       ///< "RID"
  static const char* const TAG_PING;      ///< "U21"
  static const char* const TAG_IMESSAGE;  ///< "IMessage"

  IMessage() = default;
  IMessage(const IMessage&) = default;
  IMessage& operator=(const IMessage&) = default;

  ~IMessage() override;
  virtual const char* getSessionId() const = 0;
  virtual const char* getMsgType() const = 0;
  virtual bool setSessionId(const char* sessionId) = 0;
  virtual bool setMsgType(const char* msgType) = 0;
  /// Writes the text rendering to out and flushes it.
  virtual void printState(std::ostream& out) const = 0;
};

/// The message. Every group operation passes straight to the message's group.
class ORVO_API UniversalMessage : public IMessage {
 public:
  static const char* const TAG_MSGTYPE;  ///< "35"

  UniversalMessage();
  /// Sets the session identifier and the message type that are not null.
  UniversalMessage(const char* sessionId, const char* msgType);
  UniversalMessage(const UniversalFieldGroup& group);
  UniversalMessage(const UniversalMessage& other);
  UniversalMessage& operator=(const UniversalMessage& other);

  ~UniversalMessage() override;
  void setValue(const char* name, const IFieldGroupList* list) override;
  void setValue(const char* name, const char* text) override;
  const char* getValueString(const char* name) const override;
  const IFieldGroupList* getValueList(const char* name) const override;
  void setValueLong(const char* name, long long value) override;
  long long getValueLong(const char* name) const override;
  void setValueInt(const char* name, int value) override;
  int getValueInt(const char* name) const override;
  void setValueDouble(const char* name, double value) override;
  double getValueDouble(const char* name) const override;
  void setValueBinary(const char* name, const void* data, int size) override;
  const void* getValueBinary(const char* name, int& size) const override;
  void putField(const IField* field) override;
  const IField* getField(const char* name) const override;
  const IField* getFirst() const override;
  const IField* getNext() const override;
  unsigned int size() const override;
  const char* getSessionId() const override;
  const char* getMsgType() const override;
  bool setSessionId(const char* sessionId) override;  ///< a null text leaves a null "SID" field
  bool setMsgType(const char* msgType) override;
  void printState(std::ostream& out) const override;

  const UniversalFieldGroup& getGroup() const;
  /// Makes this message a copy of other, as operator= does. Where both hold the same fields in
  /// the same order (their lists as many entries of the same fields), other's values go into
  /// this message's own fields instead, and a value that fits inside its field allocates
  /// nothing: a message taken again and again from messages of one shape then costs no
  /// allocation. other must not be part of this message. If memory runs out, this message may
  /// hold some of other's values.
  void assignInPlace(const UniversalMessage& other);
  /// The message's group's assignFields: its fields replaced by count new ones made in one step.
  void assignFields(const UniversalFieldSource* fields, std::size_t count);
  /// The message's group's assignInPlace.
  bool assignInPlace(const UniversalFieldSource* fields, std::size_t count);
  /// "<message>\n", the group's rendering, "</message>\n".
  std::string toString() const;

 private:
  UniversalFieldGroup group_;
};
