#include "orvo/fix/field_reader.h"

#include "fix/dictionary_data.h"
#include "fix/field_scan.h"

namespace orvo::fix {

FieldReader::FieldReader(std::string_view bytes, const Dictionary& dictionary) noexcept
    : bytes_(bytes), dictionary_(&dictionary) {}

bool FieldReader::next(FieldView& field) noexcept {
  const std::size_t start = position_;
  const detail::DictionaryData& tables = detail::DictionaryAccess::tables(*dictionary_);
  // The usual field first: a tag of up to nine digits with room after it, no data pairing, a
  // value up to an SOH. Anything else takes the general path below, which tells the fault.
  if (start + 16 <= bytes_.size() && result_) {
    const char* p = bytes_.data() + start;
    unsigned tag = static_cast<unsigned char>(*p) - '1';
    if (tag <= 8) {
      ++tag;
      const char* q = p + 1;
      for (unsigned d; q != p + 9 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) {
        tag = tag * 10 + d;
      }
      const detail::DictionaryData::TagFacts* facts = tables.facts_of(static_cast<int>(tag));
      if (*q == '=' && (facts == nullptr || (facts->length_tag | facts->data_tag) == 0)) {
        const char* end = bytes_.data() + bytes_.size();
        const char* soh = detail::find_soh(q + 1, end);
        if (soh != end && soh != q + 1) {
          last_was_length_ = false;
          last_tag_ = static_cast<int>(tag);
          position_ = static_cast<std::size_t>(soh + 1 - bytes_.data());
          field.tag = static_cast<int>(tag);
          field.value = std::string_view(q + 1, static_cast<std::size_t>(soh - q - 1));
          field.offset = start;
          return true;
        }
      }
    }
  }
  if (!result_ || position_ >= bytes_.size()) return false;
  std::size_t pos = position_;
  int tag = 0;
  std::string_view value;
  // One look at the tag's facts tells both data pairings; most tags have neither.
  const detail::DictionaryData::TagFacts* facts = nullptr;
  Error e = detail::scan_tag(bytes_, pos, tag);
  if (e == Error::none) {
    facts = tables.facts_of(tag);
    if (const int length_tag = facts != nullptr ? facts->length_tag : 0; length_tag != 0) {
      std::size_t length = 0;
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
  last_was_length_ =
      facts != nullptr && facts->data_tag != 0 && detail::parse_count(value, last_length_);
  last_tag_ = tag;
  position_ = pos;
  field.tag = tag;
  field.value = value;
  field.offset = start;
  return true;
}

}  // namespace orvo::fix
