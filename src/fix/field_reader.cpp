/*
 * Splits bytes into fields, one per next() call, using the dictionary to tell data fields, which
 * are cut by the length in the field before them, from values that end at the first SOH.
 */
#include "orvo/fix/field_reader.h"

#include "fix/field_scan.h"

namespace orvo::fix {

FieldReader::FieldReader(std::string_view bytes, const Dictionary& dictionary) noexcept
    : bytes_(bytes), dictionary_(&dictionary) {}

bool FieldReader::next(FieldView& field) noexcept {
  // The first failure is final: position_ stays put and later calls stop here.
  if (!result_ || position_ >= bytes_.size()) return false;
  const std::size_t start = position_;
  std::size_t pos = position_;
  int tag = 0;
  std::string_view value;
  Error e = detail::scan_tag(bytes_, pos, tag);
  if (e == Error::none) {
    if (const int length_tag = dictionary_->length_tag_of(tag); length_tag != 0) {
      std::size_t length = 0;
      // Only the field directly before counts: 95=3 then 96 works, but not with another field
      // between.
      if (last_tag_ != length_tag) {
        e = Error::missing_data_length;
      } else if (!last_was_length_) {
        e = Error::bad_data_length;
      } else {
        length = last_length_;
        e = detail::scan_data(bytes_, pos, length, value);
      }
    } else {
      e = detail::scan_value(bytes_, pos, value);
    }
  }
  if (e != Error::none) {
    result_ = Result{e, start, tag};
    return false;
  }
  // parse_count leaves last_length_ as it was on failure, so this flag keeps a stale length from
  // being used.
  last_was_length_ = dictionary_->data_tag_of(tag) != 0 && detail::parse_count(value, last_length_);
  last_tag_ = tag;
  position_ = pos;
  field.tag = tag;
  field.value = value;
  field.offset = start;
  return true;
}

}  // namespace orvo::fix
