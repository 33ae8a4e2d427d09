/// @file
/// Dictionary: what the codec knows about a FIX dialect. The BeginString, the fields (tag, name,
/// type), the data fields with their length fields (95/96, 212/213, 93/89, ...), the standard
/// header and trailer in wire order, and each message type's layout: its fields and its repeating
/// groups, each group with its count tag, its delimiter (first member), its members in wire order
/// and the groups nested inside it.
///
/// Where dictionaries come from:
/// @code
///   - built in, generated from the FIX Trading Community's FIX Repository (every message,
///     component, group and field, with types, required flags and enumerations):
///     Dictionary::fix42() (FIX 4.2), fix44() (FIX 4.4), fixt11() (the FIXT.1.1 session layer:
///     its header, trailer and session messages) and fix50sp2() (FIX 5.0 SP2's application
///     messages under FIXT.1.1's header);
///   - a venue's QuickFIX-format XML data dictionary file, with its enumerations:
///     Dictionary::load_file, or load_files for FIXT.1.1's transport and application files
///     (pugixml; not in the Windows build, where they report that they are not available);
///   - code: DictionaryBuilder.
/// @endcode
///
/// Ownership: a Dictionary is immutable; copies share the same tables and are cheap. Layouts and
/// field records returned by reference or pointer live as long as any copy of their dictionary.
/// Threads: any number of threads may read a dictionary at once (the built-ins included, which
/// are made on first use). A DictionaryBuilder is used by one thread at a time.
///
/// Example:
/// @code
///   orvo::fix::DictionaryBuilder b("FIX.4.4");
///   b.field(453, "NoPartyIDs", orvo::fix::FieldType::num_in_group)
///       .field(448, "PartyID", orvo::fix::FieldType::string);
///   b.message("D", "NewOrderSingle").member(11, true).group(453).member(448).end_group().end();
///   orvo::fix::DictionaryResult made = b.build();
///   if (!made) std::fprintf(stderr, "%s\n", made.error.c_str());
/// @endcode
///
/// @code
///   orvo::fix::DictionaryResult venue = orvo::fix::Dictionary::load_file("FIX44.xml");
///   if (!venue) std::fprintf(stderr, "line %zu: %s\n", venue.line, venue.error.c_str());
/// @endcode
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orvo/fix/export.h"

namespace orvo::fix {

namespace detail {
struct DictionaryData;
struct BuilderState;
struct DictionaryAccess;
}  // namespace detail

/// The FIX data types, as QuickFIX-format dictionaries name them.
enum class FieldType {
  unknown = 0,
  string,
  character,  ///< CHAR
  boolean,
  integer,  ///< INT
  length,
  num_in_group,
  seq_num,
  tag_num,
  day_of_month,
  floating,  ///< FLOAT
  quantity,  ///< QTY
  price,
  price_offset,
  amount,  ///< AMT
  percentage,
  utc_timestamp,
  utc_time_only,
  utc_date_only,
  local_mkt_date,
  tz_time_only,
  tz_timestamp,
  month_year,
  multiple_value_string,
  multiple_char_value,
  currency,
  exchange,
  country,
  language,
  data,
  xml_data,
};

/// The type a QuickFIX dictionary's type name denotes ("PRICE", "NUMINGROUP", "UTCTIMESTAMP",
/// case-insensitive); FieldType::unknown for a name it does not know. Never throws.
ORVO_FIX_API FieldType field_type_from_name(std::string_view name) noexcept;
/// The QuickFIX name of type ("PRICE"); "UNKNOWN" for FieldType::unknown. Never null.
ORVO_FIX_API const char* field_type_name(FieldType type) noexcept;

/// One value of a field's enumeration, and its name ("2", "FILLED"). The views point into the
/// dictionary and live as long as any copy of it.
struct FieldValue {
  std::string_view value;
  std::string_view name;
};

/// One known field.
struct FieldInfo {
  int tag = 0;
  std::string name;
  FieldType type = FieldType::unknown;
  int length_tag = 0;  ///< for a data field: the tag of its length field, else 0
  int data_tag = 0;    ///< for a length field: the tag of the data field it measures, else 0
};

class Layout;

/// One member of a layout. group is set when the member is the count field of a repeating
/// group, and then describes the group's entries.
struct Member {
  int tag = 0;
  bool required = false;
  const Layout* group = nullptr;
};

/// The fields of a message type, of the header or trailer, or of one entry of a repeating group,
/// in wire order.
class ORVO_FIX_API Layout {
 public:
  Layout();
  ~Layout();
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  /// The members in wire order; for a group the delimiter is the first.
  const std::vector<Member>& members() const noexcept { return members_; }
  /// The member with this tag, or null. Nested groups' members are not direct members.
  const Member* find(int tag) const noexcept;
  /// True when tag is a member of one of this layout's groups, at any depth, and not a direct
  /// member of this layout itself.
  bool is_nested_only(int tag) const noexcept;
  /// For a group: its count tag (NoPartyIDs 453) and its delimiter (PartyID 448). 0 otherwise.
  int count_tag() const noexcept { return count_tag_; }
  int delimiter() const noexcept { return members_.empty() ? 0 : members_.front().tag; }
  /// For a message: its type ("D") and name ("NewOrderSingle"); for a group its count field's
  /// name if known; "header" or "trailer".
  const std::string& msg_type() const noexcept { return msg_type_; }
  const std::string& name() const noexcept { return name_; }
  /// For a message: true for the session (admin) messages.
  bool admin() const noexcept { return admin_; }

 private:
  friend struct detail::DictionaryData;
  friend struct detail::BuilderState;
  std::vector<Member> members_;
  std::vector<std::pair<int, std::size_t>> index_;  ///< tag -> position in members_, by tag
  std::vector<std::int16_t> direct_;  ///< tag -> position, -1 for none; empty for large tags
  std::vector<int> nested_only_;      ///< sorted
  int count_tag_ = 0;
  std::string msg_type_;
  std::string name_;
  bool admin_ = false;
};

struct DictionaryResult;

/// A FIX dialect. Immutable; copies share their tables.
class ORVO_FIX_API Dictionary {
 public:
  /// The empty dictionary: any BeginString, no field types, no data fields, no groups. A reader
  /// with it sees every field as text up to the next SOH.
  Dictionary();
  Dictionary(const Dictionary&) noexcept;
  Dictionary& operator=(const Dictionary&) noexcept;
  Dictionary(Dictionary&&) noexcept;
  Dictionary& operator=(Dictionary&&) noexcept;
  ~Dictionary();

  /// The built-in FIX 4.4 dictionary: every message of FIX 4.4, session and application. Each
  /// built-in is made once, on first use, on any thread.
  static const Dictionary& fix44();
  /// FIX 4.2, every message.
  static const Dictionary& fix42();
  /// The FIXT.1.1 session dictionary: the header (with ApplVerID 1128, CstmApplVerID 1129 and
  /// ApplExtID 1156), the trailer and the session messages (the Logon with DefaultApplVerID
  /// 1137); no application messages.
  static const Dictionary& fixt11();
  /// FIX 5.0 SP2's application messages under the BeginString FIXT.1.1, with FIXT.1.1's header
  /// and trailer; no session messages (see fixt11()).
  static const Dictionary& fix50sp2();
  /// The built-in dictionary of a BeginString ("FIX.4.2", "FIX.4.4", "FIXT.1.1": the session
  /// dictionary), or null.
  static const Dictionary* builtin(std::string_view begin_string);
  /// The built-in application dictionary of an ApplVerID (1128, 1137) value: "9" (FIX50SP2),
  /// "6" (FIX44), "4" (FIX42); null for any other.
  static const Dictionary* builtin_application(std::string_view appl_ver_id);

  /// Reads a QuickFIX-format XML data dictionary file. A file that cannot be read or holds an
  /// error gives a result naming the reason and the line. Never throws but for memory.
  static DictionaryResult load_file(const std::string& path);
  /// The same for the text of such a file.
  static DictionaryResult load_string(std::string_view xml);
  /// Reads FIXT.1.1's two files: the transport dictionary (FIXT11.xml: its fields, header and
  /// trailer) and an application dictionary (FIX50SP2.xml: its fields and messages), into one
  /// dictionary of the application's messages under the BeginString FIXT.1.1. A fault names its
  /// file and line. load_file of a FIX 5.0 or later file alone gives the BeginString FIXT.1.1 as
  /// well, with the file's own header and trailer.
  static DictionaryResult load_files(const std::string& transport_path,
                                     const std::string& application_path);
  /// False where the build has no XML loader (Windows): load_file and load_string then fail.
  static bool can_load_xml() noexcept;

  /// The BeginString ("FIX.4.4"); empty for the empty dictionary, which accepts any.
  const std::string& begin_string() const noexcept;
  /// The field with this tag, or null.
  const FieldInfo* field(int tag) const noexcept;
  /// The tag of the field with this name, or 0.
  int tag_of(std::string_view name) const noexcept;
  /// The field's type; FieldType::unknown for a field the dictionary does not know.
  FieldType type_of(int tag) const noexcept;
  /// The length field's tag of a data field, or 0 when tag is no data field.
  int length_tag_of(int data_tag) const noexcept;
  /// The data field's tag that a length field measures, or 0.
  int data_tag_of(int length_tag) const noexcept;
  /// The field's enumeration in the dictionary's order; empty when it has none.
  std::vector<FieldValue> values(int tag) const;
  /// The name of one value of the field's enumeration ("FILLED" for 39, "2"); empty when the
  /// dictionary names none.
  std::string_view value_name(int tag, std::string_view value) const noexcept;

  /// The standard header (8, 9, 35 first) and trailer (10 last), in wire order.
  const Layout& header() const noexcept;
  const Layout& trailer() const noexcept;
  bool is_header_tag(int tag) const noexcept;
  bool is_trailer_tag(int tag) const noexcept;
  /// The layout of a message type, or null when the dictionary does not know it.
  const Layout* message(std::string_view msg_type) const noexcept;
  /// Every message type's layout, in the order they were defined.
  std::vector<const Layout*> messages() const;
  /// A repeating group with this count tag from any message, for messages of types the
  /// dictionary does not know; null when no message has one.
  const Layout* any_group(int count_tag) const noexcept;

 private:
  friend struct detail::BuilderState;
  friend struct detail::DictionaryAccess;
  explicit Dictionary(std::shared_ptr<const detail::DictionaryData> data) noexcept;
  std::shared_ptr<const detail::DictionaryData> data_;
};

/// A made or loaded dictionary, or why none could be. True when it holds one.
struct DictionaryResult {
  Dictionary dictionary;  ///< the empty dictionary on failure
  std::string error;      ///< empty on success
  std::size_t line = 0;   ///< loading: the line of the XML file at fault, 0 when none applies

  explicit operator bool() const noexcept { return error.empty(); }
};

/// Fills a dictionary step by step. Layouts are opened (header, trailer, message, component),
/// filled with members and groups, and closed with end(); a group opened inside a layout takes
/// the members that follow until end_group(). Opening a layout that exists already (a message
/// type, the header) appends to it. A component is a named run of members and groups, copied
/// wherever use() names it; it must be defined before use.
///
/// Mistakes (a member outside any layout, end() with a group still open, a group without
/// members, an unknown component, a tag given twice in one layout) are kept: the first one is
/// what build() reports. Throws only std::bad_alloc.
class ORVO_FIX_API DictionaryBuilder {
 public:
  explicit DictionaryBuilder(std::string begin_string);
  ~DictionaryBuilder();
  DictionaryBuilder(DictionaryBuilder&&) noexcept;
  DictionaryBuilder& operator=(DictionaryBuilder&&) noexcept;
  DictionaryBuilder(const DictionaryBuilder&) = delete;
  DictionaryBuilder& operator=(const DictionaryBuilder&) = delete;

  DictionaryBuilder& begin_string(std::string begin_string);

  /// Defines a field (a later definition of the same tag replaces the earlier one).
  DictionaryBuilder& field(int tag, std::string_view name, FieldType type);
  /// Pairs a data field with the length field written just before it on the wire.
  DictionaryBuilder& data_pair(int length_tag, int data_tag);
  /// Adds a value to a field's enumeration, with its name (a value given again is listed again,
  /// and value_name gives its later name).
  DictionaryBuilder& value(int tag, std::string_view value, std::string_view name);

  DictionaryBuilder& header();
  DictionaryBuilder& trailer();
  DictionaryBuilder& message(std::string_view msg_type, std::string_view name, bool admin = false);
  DictionaryBuilder& component(std::string_view name);
  /// Closes the open header, trailer, message or component.
  DictionaryBuilder& end();

  DictionaryBuilder& member(int tag, bool required = false);
  /// Opens a repeating group counted by count_tag in the open layout or group.
  DictionaryBuilder& group(int count_tag, bool required = false);
  DictionaryBuilder& end_group();
  /// Copies a defined component's members and groups in place, each with its own required flag.
  DictionaryBuilder& use(std::string_view component_name);

  /// The first mistake so far, empty when none.
  const std::string& error() const noexcept;
  /// The dictionary, or the first mistake. The builder may be used again afterwards.
  DictionaryResult build() const;

 private:
  std::unique_ptr<detail::BuilderState> state_;
};

}  // namespace orvo::fix
