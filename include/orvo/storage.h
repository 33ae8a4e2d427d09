/// @file
/// The general containers: a typed key/value table, a vector of untyped pointers, and the factory
/// that hands both out behind their interfaces.
///
/// StdHashTable keeps entries named by text, in ascending byte order of the names, each holding an
/// int, a long long, a double, a text or an untyped pointer. Reads by name answer 0, 0.0 or null
/// for a missing name or an entry of another type; reads at the built-in cursor throw a
/// GenericException* ("Data not found" past the end, "Type mismatch" on another type, code -1),
/// which the catcher deletes.
/// StdVector keeps void* values in insertion order, with an index cursor for walking them.
///
/// Ownership: a table owns its names, its entries and copies of its texts; a vector owns only its
/// array. Neither ever releases, copies or inspects what a pointer value points to: that belongs to
/// whoever put it there. Texts returned by getString and getName point into the table and stay
/// valid until the entry changes or is removed, or the table is cleared, copied into or destroyed.
/// Containers from StorageFactory belong to the caller, who deletes them through the interface.
/// Threads: one thread at a time per container. Even a read-only walk moves the cursor, so two
/// walks over one container (nested, or on two threads) disturb each other.
///
/// Example:
/// @code
///   StdHashTable table;
///   table.put("host", "example.net");
///   table.put("port", 9000);
///   for (void* at = table.firstElement(); at != nullptr; at = table.nextElement()) {
///     if (table.getType() == DATATYPE_INT) std::printf("%s=%d\n", table.getName(),
///     table.getInt());
///   }
///   int port = table.getInt("port");   // 9000; 0 had it been absent or not an int
/// @endcode
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvo/export.h"
/// The kinds of table entries; callers read these numbers back through getType.
enum DataType {
  DATATYPE_NONE = 0,
  DATATYPE_INT = 1,
  DATATYPE_STRING = 2,
  DATATYPE_POINTER = 3,
  DATATYPE_DOUBLE = 4,
  DATATYPE_LONG = 5
};

/// A key/value table with one built-in cursor. The operations without a name work on the entry
/// under the cursor.
class ORVO_API IHashTable {
 public:
  IHashTable() = default;
  IHashTable(const IHashTable&) = default;
  IHashTable& operator=(const IHashTable&) = default;

  virtual ~IHashTable();
  virtual void put(const char* name, void* value) = 0;
  virtual void put(const char* name, long long value) = 0;
  virtual void put(const char* name, int value) = 0;
  virtual void put(const char* name, double value) = 0;
  virtual void put(const char* name, const char* value) = 0;
  virtual const char* getString() = 0;
  virtual const char* getString(const char* name) = 0;
  virtual double getDouble() = 0;
  virtual double getDouble(const char* name) = 0;
  virtual int getInt() = 0;
  virtual int getInt(const char* name) = 0;
  virtual long long getLong() = 0;
  virtual long long getLong(const char* name) = 0;
  virtual void* getPointer() = 0;
  virtual void* getPointer(const char* name) = 0;
  virtual short getType() = 0;
  virtual short getType(const char* name) = 0;
  virtual int exists(const char* name) = 0;
  virtual void clear() = 0;
  virtual void* firstElement() = 0;
  virtual void* nextElement() = 0;
  virtual const char* getName() = 0;
  virtual int size() const = 0;
  virtual void remove(const char* name) = 0;
};

/// The table behind IHashTable. Lookup, insertion and removal are logarithmic; a full walk with
/// firstElement/nextElement is linear. Inserting a new name or removing an entry moves the cursor
/// past the end; replacing a value leaves it in place.
class ORVO_API StdHashTable : public IHashTable {
 public:
  StdHashTable();
  /// Independent copies of every entry (pointer values are the same pointers); cursor at the end.
  StdHashTable(const StdHashTable& other);
  StdHashTable& operator=(const StdHashTable& other);
  /// Replaces the contents with copies of other's entries. Copying a table into itself keeps it.
  void copy(const StdHashTable& other);

  ~StdHashTable() override;
  /// Each put replaces the entry of that name, whatever its type, or creates it. A null name does
  /// nothing. A null text is stored as a text entry that reads back as null.
  void put(const char* name, void* value) override;
  void put(const char* name, long long value) override;
  void put(const char* name, int value) override;
  void put(const char* name, double value) override;
  void put(const char* name, const char* value) override;
  const char* getString() override;
  const char* getString(const char* name) override;
  double getDouble() override;
  double getDouble(const char* name) override;
  int getInt() override;
  int getInt(const char* name) override;
  long long getLong() override;
  long long getLong(const char* name) override;
  void* getPointer() override;
  void* getPointer(const char* name) override;
  short getType() override;
  short getType(const char* name) override;
  int exists(const char* name) override;
  void clear() override;
  /// Both return a non-null marker while the cursor is on an entry, null past the end.
  void* firstElement() override;
  void* nextElement() override;
  const char* getName() override;
  int size() const override;
  void remove(const char* name) override;

 protected:
  /// One entry's value. For a text entry the first byte of value is the null flag.
  struct _Item {  // NOLINT(bugprone-reserved-identifier): name used by derived tables
    DataType type;
    union {
      int i;
      void* p;
      double d;
      long long ll;
      bool isNull;
    } value;
    std::string text;
  };

  /// The item of that name, or null (null name; absent and !create). With create, an absent name
  /// gets a new entry of type DATATYPE_NONE and the cursor moves past the end.
  _Item* __find(const char* name, bool create);  // NOLINT(bugprone-reserved-identifier)
  _Item* _find(const char* name);
  /// The item of that name if it has that type, else null.
  _Item* _find(const char* name, DataType type);
  /// Set the item's type and value as the matching put does; return the item.
  _Item* assign(_Item* item, int value);
  _Item* assign(_Item* item, long long value);
  _Item* assign(_Item* item, double value);
  _Item* assign(_Item* item, void* value);
  /// Safe when value points into the item's own text.
  _Item* assign(_Item* item, const char* value);
  /// The item under the cursor. Throws GenericException* "Data not found" past the end.
  _Item* getCurItem();
  /// As getCurItem(), and throws GenericException* "Type mismatch" for another type.
  _Item* getCurItem(DataType type);

 private:
  /// Unsigned byte order; transparent so that lookups by const char* build no string.
  struct NameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a < b; }
  };
  using Entries = std::map<std::string, _Item, NameLess>;

  /// Hidden twins of __find and getCurItem: exported members cannot be inlined within the library,
  /// and these sit on the path of every read.
  ORVO_NO_EXPORT _Item* lookup(const char* name, bool create);
  ORVO_NO_EXPORT _Item* cursorItem();
  ORVO_NO_EXPORT _Item* cursorItem(DataType type);

  Entries m_entries;
  Entries::iterator m_cursor;
};

/// A sequence of untyped pointers with an index cursor.
class ORVO_API IVector {
 public:
  IVector() = default;
  IVector(const IVector&) = default;
  IVector& operator=(const IVector&) = default;

  virtual ~IVector();
  virtual void addElement(void* element) = 0;
  virtual void* elementAt(int index) = 0;
  virtual void removeElement(void* element) = 0;
  virtual void removeElementAt(int index) = 0;
  virtual int contains(void* element) = 0;
  virtual void removeAllElements() = 0;
  virtual void setElementAt(void* element, int index) = 0;
  virtual int size() const = 0;
  virtual int isEmpty() = 0;
  virtual int indexOf(void* element) = 0;
  virtual void* firstElement() = 0;
  virtual void* nextElement() = 0;
  virtual void append(IVector* other) = 0;
};

/// The vector behind IVector. Null is a valid element, and also what ends a walk, so a walk stops
/// at the first null element. Out-of-range indexes read null and change nothing; nothing throws
/// except std::bad_alloc, after which the vector keeps its elements.
class ORVO_API StdVector : public IVector {
 public:
  StdVector();
  /// The same pointers in the same order, and the source's cursor position.
  StdVector(const StdVector& other);
  StdVector& operator=(const StdVector& other);

  ~StdVector() override;
  void addElement(void* element) override;
  void* elementAt(int index) override;
  void removeElement(void* element) override;
  /// The cursor is an index and is not adjusted: a walk passes over the element after the one
  /// removed.
  void removeElementAt(int index) override;
  int contains(void* element) override;
  void removeAllElements() override;
  /// Replaces in place; never appends.
  void setElementAt(void* element, int index) override;
  int size() const override;
  int isEmpty() override;
  int indexOf(void* element) override;
  void* firstElement() override;
  void* nextElement() override;
  /// Appends other's elements through its interface; a vector appended to itself is doubled.
  void append(IVector* other) override;

 private:
  std::vector<void*> m_elements;
  int m_cursor;  ///< next index nextElement returns; -1 when no walk is under way
};

/// Hands out new, empty containers; the caller deletes them through the interface. The text
/// argument is not looked at.
class ORVO_API StorageFactory {
 public:
  StorageFactory& operator=(const StorageFactory&) = default;
  StorageFactory& operator=(StorageFactory&&) = default;

  static IVector* createVector(const char* kind);
  static IHashTable* createHashTable(const char* kind);
};
