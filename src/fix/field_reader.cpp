#include "orvo/fix/field_reader.h"

#include "fix/dictionary_data.h"
#include "fix/field_scan.h"

namespace orvo::fix {

namespace {

using Facts = detail::DictionaryData::TagFacts;

}  // namespace

namespace detail {

struct FieldReaderAccess {
  // Any field, the data fields and every fault included. Out of line, so that the usual field's
  // path saves no registers for it.
  [[gnu::noinline]] static bool read(FieldReader& s, FieldView& field) noexcept;
};

bool FieldReaderAccess::read(FieldReader& s, FieldView& field) noexcept {
  const detail::DictionaryData& tables = detail::DictionaryAccess::tables(*s.dictionary_);
  if (!s.result_ || s.position_ >= s.bytes_.size()) return false;
  const std::size_t start = s.position_;
  std::size_t pos = start;
  int tag = 0;
  std::string_view value;
  // One look at the tag's facts tells both data pairings; most tags have neither.
  const Facts* facts = nullptr;
  Error e = detail::scan_tag(s.bytes_, pos, tag);
  if (e == Error::none) {
    facts = tables.facts_of(tag);
    if (const int length_tag = facts != nullptr ? facts->length_tag : 0; length_tag != 0) {
      if (s.last_tag_ != length_tag) {
        e = Error::missing_data_length;
      } else if (!s.last_was_length_) {
        e = Error::bad_data_length;
      } else {
        e = detail::scan_data(s.bytes_, pos, s.last_length_, value);
      }
    } else {
      e = detail::scan_value(s.bytes_, pos, value);
    }
  }
  if (e != Error::none) {
    s.result_ = Result{e, start, tag};
    return false;
  }
  s.last_was_length_ =
      facts != nullptr && facts->data_tag != 0 && detail::parse_count(value, s.last_length_);
  s.last_tag_ = tag;
  s.position_ = pos;
  field.tag = tag;
  field.value = value;
  field.offset = start;
  return true;
}

}  // namespace detail

FieldReader::FieldReader(std::string_view bytes, const Dictionary& dictionary) noexcept
    : bytes_(bytes), dictionary_(&dictionary) {}

bool FieldReader::next(FieldView& field) noexcept {
  const std::size_t start = position_;
  const detail::DictionaryData* tables = detail::DictionaryAccess::tables_if_any(*dictionary_);
  // The usual field here: a tag of up to nine digits in the dense table, room for them, no
  // data pairing, a value up to an SOH. Anything else takes the general path, which tells the
  // fault.
  if (start >= bytes_.size()) return false;
  if (start + 10 <= bytes_.size() && result_ && tables != nullptr) {
    const char* p = bytes_.data() + start;
    unsigned tag = static_cast<unsigned char>(*p) - '1';
    if (tag <= 8) {
      ++tag;
      const char* q = p + 1;
      for (unsigned d; q != p + 9 && (d = static_cast<unsigned char>(*q) - '0') <= 9; ++q) {
        tag = tag * 10 + d;
      }
      if (*q == '=' && tag < tables->facts.size()) {
        const Facts& facts = tables->facts[tag];
        const char* end = bytes_.data() + bytes_.size();
        const char* soh = detail::find_soh(q + 1, end);
        if ((facts.length_tag | facts.data_tag) == 0 && soh != end && soh != q + 1) {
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
  return detail::FieldReaderAccess::read(*this, field);
}

}  // namespace orvo::fix
