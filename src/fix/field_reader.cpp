#include "orvo/fix/field_reader.h"

#include "fix/dictionary_data.h"
#include "fix/field_scan.h"

namespace orvo::fix {

namespace {

using Facts = detail::DictionaryData::TagFacts;

}  // namespace

namespace detail {

struct FieldReaderAccess {
  // Any field, the data fields and every fault included.
  static bool read(FieldReader& s, FieldView& field) noexcept;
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

bool FieldReader::next_general(FieldView& field) noexcept {
  return detail::FieldReaderAccess::read(*this, field);
}

namespace detail {

std::atomic<std::uint32_t> paired_tags[kPairedTagLimit / 32] = {};

namespace {
// next() is inline, and still exported for the programs that call it out of line.
[[gnu::used]] bool (FieldReader::*const exported_next)(FieldView&) noexcept = &FieldReader::next;
}  // namespace

#ifdef _WIN32
// A DLL exports no inline member by itself: its export table names next() as before.
__asm__(
    ".section .drectve\n\t.ascii \" "
    "-export:\\\"_ZN4orvo3fix11FieldReader4nextERNS0_9FieldViewE\\\"\"\n\t.text");
#endif

}  // namespace detail

}  // namespace orvo::fix
