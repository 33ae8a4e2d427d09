/// @file
/// The field level: the fields of a FIX message as (tag, value bytes) in wire order, read without
/// building any object or allocating.
///
/// A data field (RawData 96, XmlData 213, Signature 89, ...) is read by the length field just
/// before it, so its value may hold SOH and '=' bytes; which fields are data fields, and their
/// length fields, comes from the dictionary.
///
/// Ownership: the reader keeps views into the bytes and the dictionary it was given; both must
/// outlive it and the FieldViews it hands out.
/// Threads: one thread at a time per reader; readers of the same bytes are independent.
///
/// Example:
/// @code
///   orvo::fix::FieldReader reader(wire);
///   for (orvo::fix::FieldView f; reader.next(f);) std::printf("%d=%.*s|", f.tag,
///                                                  int(f.value.size()), f.value.data());
///   if (!reader.result()) std::printf("byte %zu: %s\n", reader.result().offset,
///                                     reader.result().reason());
/// @endcode
#pragma once

#include <cstddef>
#include <string_view>

#include "orvo/fix/dictionary.h"
#include "orvo/fix/error.h"
#include "orvo/fix/export.h"

namespace orvo::fix {

namespace detail {
struct FieldReaderAccess;
}  // namespace detail

/// The start of header field, SOH: ends every field on the wire.
inline constexpr char kSoh = '\x01';

/// One field as it stands on the wire.
struct FieldView {
  int tag = 0;
  std::string_view value;  ///< the value bytes, without the SOH
  std::size_t offset = 0;  ///< where the field's tag starts in the reader's bytes
};

/// Reads the fields of a framed message, or of any run of tag=value<SOH> fields, in order. It
/// checks each field's form (a positive decimal tag without leading zeros, '=', a non-empty value
/// ended by SOH; a data field directly after its length field, as long as it says) but not the
/// framing of a message (see check_frame) nor its groups (see decode).
class ORVO_FIX_API FieldReader {
 public:
  /// dictionary tells the data fields; it and bytes must outlive the reader.
  explicit FieldReader(std::string_view bytes,
                       const Dictionary& dictionary = Dictionary::fix44()) noexcept;

  /// Reads the next field into field. False at the end of the bytes and at a malformed field;
  /// result() tells which, and the reader then stays where it stopped.
  bool next(FieldView& field) noexcept;
  /// Error::none while fields read well and after the last one; else what was wrong and where.
  const Result& result() const noexcept { return result_; }
  /// Where the next field starts.
  std::size_t offset() const noexcept { return position_; }
  bool at_end() const noexcept { return position_ >= bytes_.size(); }

 private:
  friend struct detail::FieldReaderAccess;
  std::string_view bytes_;
  const Dictionary* dictionary_;
  std::size_t position_ = 0;
  Result result_;
  int last_tag_ = 0;
  std::size_t last_length_ = 0;  ///< the value of the previous field when it was a length field
  bool last_was_length_ = false;
};

}  // namespace orvo::fix
