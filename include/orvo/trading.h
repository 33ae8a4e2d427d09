/// @file
/// TradingSessionDesc: one trading session that a server offers, with its one-line text form.
///
/// A descriptor holds an ID (read as "ORVO" while none is set), a sub-ID, a display name and a
/// description (read through fallbacks, below), a table of named text properties (among them
/// PIN_REQUIRED), and an error code and message that a party can attach. Its text form is
/// @code
///   subID;ID;name;description[;property=value]...
/// @endcode
/// with the accessors' values and the properties in ascending name order; nothing is escaped, so
/// a ";" or "=" inside a name, description or property does not survive the line form: it reads
/// back into other values ("Main;PIN_REQUIRED=N" as a name even plants a property in the line).
///
/// Ownership: the descriptor owns private copies of every text it is given and its properties
/// table. Returned texts and getProperties() point into the descriptor (or at the constant "ORVO")
/// and stay valid until that value changes or the descriptor is destroyed; never free them.
/// Setters and parse accept texts that point into the descriptor itself.
/// Threads: one thread at a time. toString walks the properties with the table's own cursor.
/// Only running out of memory throws (std::bad_alloc).
///
/// Example:
/// @code
///   TradingSessionDesc session("S1;ORVO;Main;Main session");
///   session.setProperty(TradingSessionDesc::PIN_REQUIRED, "Y");
///   char line[128];
///   session.toString(line, sizeof line);  // "S1;ORVO;Main;Main session;PIN_REQUIRED=Y"
///   bool askPin = session.pinRequired();  // true
/// @endcode
#pragma once

#include <memory>

#include "orvo/export.h"
#include "orvo/storage.h"

class ORVO_API TradingSessionDesc {
 public:
  /// The name of the property that tells whether the session asks for a PIN: "PIN_REQUIRED".
  static const char* const PIN_REQUIRED;

  /// Sub-ID "" (not none), every other identifying text none.
  TradingSessionDesc();
  /// Every identifying text none, then parse(text).
  TradingSessionDesc(const char* text);
  /// Copies of the arguments, in the order of the text form; a null argument gives none.
  TradingSessionDesc(const char* subID, const char* ID, const char* name, const char* desc);
  /// Copies what other's accessors return (fallbacks included), its properties, code and message.
  TradingSessionDesc(const TradingSessionDesc& other);
  /// As the copy constructor, except that an empty error message in other keeps this one's.
  TradingSessionDesc& operator=(const TradingSessionDesc& other);
  virtual ~TradingSessionDesc();

  /// Each stores a copy of the text, or none for null.
  void setID(const char* ID);
  void setSubID(const char* subID);
  void setName(const char* name);
  void setDesc(const char* desc);
  /// Stores a copy; null stores "".
  void setErrorMessage(const char* message);
  void setErrorCode(int code);

  /// The ID, or "ORVO" when none is set.
  const char* getID() const;
  /// The sub-ID, or null.
  const char* getSubID() const;
  /// The name; else the sub-ID; else null.
  const char* getName() const;
  /// The description; else getName() while a sub-ID is set; else null.
  const char* getDesc() const;
  /// Never null.
  const char* getErrorMessage() const;
  int getErrorCode() const;

  /// The descriptor's own table; the descriptor keeps it.
  StdHashTable* getProperties() const;
  /// The text of that property; null when absent, not a text entry, or stored as null.
  const char* getProperty(const char* name) const;
  /// Stores a copy of value under name when both are non-null; otherwise does nothing.
  void setProperty(const char* name, const char* value);
  /// True when the PIN_REQUIRED property is "Y" or "y".
  bool pinRequired() const;

  /// Clears the four identifying texts and reads up to four ";"-separated fields into them: the
  /// sub-ID, ID, name and description. An empty field reads as "". A field with no ";" after it
  /// takes the rest of the text; a ";" that ends the text ends the reading, except after the
  /// name, where it leaves an empty description. Later fields (the properties) are ignored;
  /// properties, error code and message are not touched. A null text only clears.
  void parse(const char* text);
  /// Writes the text form with its NUL into buffer, after zeroing all size bytes. The buffer
  /// stays empty when the sub-ID is none or the text does not fit; nothing happens for a null
  /// buffer or a size of 0 or less.
  void toString(char* buffer, int size) const;

 private:
  /// Takes ownership of the five texts in one step; the ones replaced are freed.
  ORVO_NO_EXPORT void adopt(char* ID, char* subID, char* name, char* desc,
                            char* errorMessage) noexcept;

  char* m_ID = nullptr;
  char* m_subID = nullptr;
  char* m_name = nullptr;
  char* m_desc = nullptr;
  char* m_errorMessage = nullptr;  ///< never null once constructed
  int m_errorCode = 0;
  std::unique_ptr<StdHashTable> m_properties = std::make_unique<StdHashTable>();  ///< never null
};
