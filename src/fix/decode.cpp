// Wire bytes to a UniversalMessage: framing first, then the fields in order, repeating groups
// rebuilt from the message type's layout.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fix/dictionary_data.h"
#include "fix/field_scan.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/framer.h"

namespace orvo::fix {

namespace {

// The first SOH or NUL in [p, end), or end. Eight bytes at a time where the machine is
// little-endian: a byte below 2 sets its high bit in the mask, and the lowest mark is exact.
const char* find_soh_or_nul(const char* p, const char* end) noexcept {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kTwos = 0x0202020202020202ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t mask = (word - kTwos) & ~word & kHigh; mask != 0) {
      return p + __builtin_ctzll(mask) / 8;
    }
  }
#endif
  for (; p != end; ++p) {
    if (static_cast<unsigned char>(*p) < 2) return p;
  }
  return end;
}

class Decoder {
 public:
  Decoder(std::string_view body, std::size_t pos, const detail::DictionaryData& d)
      : bytes_(body), pos_(pos), d_(d) {}

  const Result& error() const noexcept { return error_; }
  bool failed() const noexcept { return !error_; }

  // The field at the current position, read once however often peeked; false at the end of the
  // body and on a malformed field.
  bool peek() {
    if (have_) return true;
    if (pos_ >= bytes_.size() || failed()) return false;
    const std::size_t start = pos_;
    int tag = 0;
    std::string_view value;
    bool no_nul = false;
    Error e = detail::scan_tag(bytes_, pos_, tag);
    tag_end_ = pos_ - 1;  // the '=' when the tag read
    const int length_tag = e == Error::none ? d_.length_tag_of(tag) : 0;
    if (e == Error::none) {
      if (length_tag != 0) {
        if (last_tag_ != length_tag) {
          e = Error::missing_data_length;
        } else {
          std::size_t length = 0;
          e = detail::parse_count(last_value_, length)
                  ? detail::scan_data(bytes_, pos_, length, value)
                  : Error::bad_data_length;
        }
      } else {
        // One pass finds the end and rules out a NUL; anything unusual takes the exact path.
        const char* first = bytes_.data() + pos_;
        const char* stop = find_soh_or_nul(first, bytes_.data() + bytes_.size());
        if (stop != bytes_.data() + bytes_.size() && *stop == detail::kSoh && stop != first) {
          value = std::string_view(first, static_cast<std::size_t>(stop - first));
          pos_ += value.size() + 1;
          no_nul = true;
        } else {
          e = detail::scan_value(bytes_, pos_, value);
        }
      }
    }
    if (e == Error::none && (tag == 8 || tag == 9 || tag == 35 || tag == 10)) {
      e = Error::misplaced_tag;
    }
    // A text is held as a C string: a NUL inside would cut it short unseen.
    if (e == Error::none && length_tag == 0 && !no_nul &&
        std::memchr(value.data(), '\0', value.size()) != nullptr) {
      e = Error::text_contains_nul;
    }
    if (e != Error::none) {
      error_ = Result{e, start, tag};
      return false;
    }
    last_tag_ = tag;
    last_value_ = value;
    tag_ = tag;
    value_ = value;
    offset_ = start;
    binary_ = length_tag != 0;
    // The name is the tag's own digits as the wire has them (scan_tag allows no leading zero).
    const std::size_t digits = static_cast<std::size_t>(tag_end_ - start);
    // A fixed-size copy (inlined) where the bytes run on far enough, which they mostly do.
    if (start + sizeof name_ <= bytes_.size()) {
      std::memcpy(name_, bytes_.data() + start, sizeof name_);
    } else {
      std::memcpy(name_, bytes_.data() + start, digits);
    }
    name_[digits] = '\0';
    have_ = true;
    return true;
  }
  void consume() noexcept { have_ = false; }

  int tag() const noexcept { return tag_; }
  std::size_t offset() const noexcept { return offset_; }
  const char* name() const noexcept { return name_; }

  bool fail(Error e) {
    error_ = Result{e, offset_, tag_};
    return false;
  }

  // Adds the current field to group as text (binary for a data field). False for a repeat.
  // count is group's field count, kept by the caller to spare a call per field.
  template <class Group>
  bool store(Group& group, unsigned& count) {
    if (binary_) {
      group.setValueBinary(name_, value_.data(), static_cast<int>(value_.size()));
    } else if (value_.size() < sizeof small_) {
      // The setters take C strings; most values fit here without an allocation. Short values
      // are copied in one fixed-size (inlined) step where the bytes run on far enough.
      constexpr std::size_t kShort = 16;
      const std::size_t at = static_cast<std::size_t>(value_.data() - bytes_.data());
      if (value_.size() < kShort && at + kShort <= bytes_.size()) {
        std::memcpy(small_, value_.data(), kShort);
      } else {
        std::memcpy(small_, value_.data(), value_.size());
      }
      small_[value_.size()] = '\0';
      group.setValue(name_, small_);
    } else {
      text_.assign(value_.data(), value_.size());
      group.setValue(name_, text_.c_str());
    }
    // A repeated name replaces instead of adding.
    if (group.size() == count) return fail(Error::repeated_tag);
    ++count;
    return true;
  }

  // The current field is the count of group layout g; reads the entries into group under its
  // name. False on a fault.
  template <class Group>
  bool read_group(Group& group, unsigned& group_count, const Layout& g) {
    std::size_t count = 0;
    if (!detail::parse_count(value_, count)) return fail(Error::bad_group_count);
    const std::size_t count_offset = offset_;
    const int count_tag = tag_;
    char count_name[12];
    std::memcpy(count_name, name_, sizeof count_name);
    consume();
    {
      const UniversalFieldGroupList none;
      group.setValue(count_name, &none);
      if (group.size() == group_count) return fail(Error::repeated_tag);
      ++group_count;
    }
    // The list inside the group is built in place rather than copied in whole at the end.
    auto* list = const_cast<UniversalFieldGroupList*>(
        static_cast<const UniversalFieldGroupList*>(group.getValueList(count_name)));
    std::size_t entries = 0;
    const int delimiter = g.delimiter();
    const UniversalFieldGroup blank;
    while (peek() && tag_ == delimiter) {
      if (++entries > count) break;
      // Each entry is filled where the list keeps it, not built apart and copied in. The
      // list's cursor stays on its last entry, so the next one is the one just put.
      list->put(&blank);
      const IFieldGroup* last = entries == 1 ? list->getFirst() : list->getNext();
      auto& entry =
          *const_cast<UniversalFieldGroup*>(static_cast<const UniversalFieldGroup*>(last));
      unsigned fields = 0;
      if (const Layout* opening = g.members().front().group) {
        // A group may open with a group of its own.
        if (!read_group(entry, fields, *opening)) return false;
      } else {
        if (!store(entry, fields)) return false;
        consume();
      }
      while (peek() && tag_ != delimiter) {
        // One lookup for both questions: whether the field belongs here, and whether it opens
        // a group (a member data field's length field belongs too).
        const Member* m = g.find(tag_);
        if (m == nullptr && !d_.accepts(g, tag_)) break;
        if (m != nullptr && m->group != nullptr) {
          if (!read_group(entry, fields, *m->group)) return false;
        } else {
          if (!store(entry, fields)) return false;
          consume();
        }
      }
      if (failed()) return false;
    }
    if (failed()) return false;
    if (entries != count) {
      error_ = Result{Error::group_count_mismatch, count_offset, count_tag};
      return false;
    }
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_;
  const detail::DictionaryData& d_;
  Result error_;
  bool have_ = false;
  int tag_ = 0;
  std::string_view value_;
  std::size_t offset_ = 0;
  bool binary_ = false;
  int last_tag_ = 0;
  std::string_view last_value_;
  char name_[12] = {};
  std::size_t tag_end_ = 0;
  char small_[256];
  std::string text_;
};

// The value of the field at pos, which check_frame has seen to be there.
std::string_view value_at(std::string_view wire, std::size_t pos) {
  const std::size_t eq = wire.find('=', pos);
  const std::size_t soh = wire.find(detail::kSoh, eq);
  return wire.substr(eq + 1, soh - eq - 1);
}

}  // namespace

Result decode(std::string_view wire, const Dictionary& dictionary, UniversalMessage& out) {
  out = UniversalMessage();
  std::size_t size = 0;
  Result framing = check_frame(wire, size);
  if (!framing) return framing;
  if (size != wire.size()) return Result{Error::trailing_bytes, size, 0};

  const detail::DictionaryData& d = detail::DictionaryAccess::tables(dictionary);
  const std::string_view begin_string = value_at(wire, 0);
  if (!d.begin_string.empty() && begin_string != d.begin_string) {
    return Result{Error::bad_begin_string, 0, 8};
  }
  std::string text(begin_string);
  out.setValue("8", text.c_str());

  const std::size_t body_end = size - 7;  // "10=ddd<SOH>"
  const std::string_view body = wire.substr(0, body_end);
  const std::size_t body_start = wire.find(detail::kSoh, begin_string.size() + 3) + 1;
  // 35 is the first body field: check_frame saw "35=".
  std::size_t pos = body_start + 3;
  std::string_view type;
  if (const Error e = detail::scan_value(body, pos, type); e != Error::none) {
    return Result{e, body_start, 35};
  }
  if (begin_string.find('\0') != std::string_view::npos) {
    return Result{Error::text_contains_nul, 0, 8};
  }
  if (type.find('\0') != std::string_view::npos) {
    return Result{Error::text_contains_nul, body_start, 35};
  }
  text.assign(type.data(), type.size());
  out.setValue("35", text.c_str());
  Decoder in(body, pos, d);
  unsigned top_count = out.size();  // 8 and 35

  const Layout* layout = dictionary.message(text);
  const Layout& header = dictionary.header();
  const Layout& trailer = dictionary.trailer();
  std::vector<const Layout*> loose_groups;  // groups found by count tag alone
  while (in.peek()) {
    const int tag = in.tag();
    const Member* m = layout != nullptr ? layout->find(tag) : nullptr;
    if (m == nullptr) {
      if (const auto* facts = d.facts_of(tag)) {
        if (facts->header >= 0) m = &header.members()[static_cast<std::size_t>(facts->header)];
        if (facts->trailer >= 0) m = &trailer.members()[static_cast<std::size_t>(facts->trailer)];
      }
    }
    const Layout* group = m != nullptr ? m->group : nullptr;
    if (group == nullptr && m == nullptr && layout == nullptr) {
      group = dictionary.any_group(tag);
      if (group != nullptr) loose_groups.push_back(group);
    }
    if (group != nullptr) {
      if (!in.read_group(out, top_count, *group)) return in.error();
      continue;
    }
    // A group's field outside its group cannot be told from the group on the way back.
    if (m == nullptr && ((layout != nullptr && layout->is_nested_only(tag)) ||
                         header.is_nested_only(tag) || trailer.is_nested_only(tag))) {
      in.fail(Error::misplaced_group_field);
      return in.error();
    }
    if (!in.store(out, top_count)) return in.error();
    in.consume();
  }
  if (in.failed()) return in.error();
  // Without a layout, a loose group's members may still not stand beside it.
  if (!loose_groups.empty()) {
    for (const IField* f = out.getFirst(); f != nullptr; f = out.getNext()) {
      int tag = 0;
      const char* name = f->getName();
      const auto r = std::from_chars(name, name + std::strlen(name), tag);
      if (r.ec != std::errc() || *r.ptr != '\0') continue;
      for (const Layout* g : loose_groups) {
        if (d.accepts(*g, tag) || g->is_nested_only(tag)) {
          return Result{Error::misplaced_group_field, 0, tag};
        }
      }
    }
  }
  return Result{};
}

Result decode(std::string_view wire, UniversalMessage& out) {
  const std::size_t soh = wire.find(detail::kSoh);
  const Dictionary* d =
      wire.size() > 2 && wire.compare(0, 2, "8=") == 0 && soh != std::string_view::npos
          ? Dictionary::builtin(wire.substr(2, soh - 2))
          : nullptr;
  if (d == nullptr) {
    out = UniversalMessage();
    std::size_t size = 0;
    const Result framing = check_frame(wire, size);
    return framing ? Result{Error::bad_begin_string, 0, 8} : framing;
  }
  return decode(wire, *d, out);
}

}  // namespace orvo::fix
