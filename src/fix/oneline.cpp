#include "orvo/fix/oneline.h"

#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"
#include "orvo/fix/wire_writer.h"

namespace orvo::fix {
namespace {

constexpr std::string_view kHex = "hex:";
constexpr char kDigits[] = "0123456789abcdef";
constexpr std::string_view kMask = "***";

bool needs_hex(std::string_view value) {
  return value.find_first_of("|\r\n") != std::string_view::npos ||
         value.compare(0, kHex.size(), kHex) == 0;
}

bool secret(int tag) {
  return tag == 554 || tag == 925 || tag == 96;
}

// The framed message wire again with its secrets masked and 9, 10 (and a masked data field's
// length) made afresh; false when wire is not a framed message or holds no secret.
bool masked_copy(std::string_view wire, const Dictionary& dictionary, std::string& out) {
  std::size_t size = 0;
  if (!check_frame(wire, size) || size != wire.size()) return false;
  bool any = false;
  FieldReader probe(wire, dictionary);
  for (FieldView f; probe.next(f);) any = any || secret(f.tag);
  if (!any || !probe.result()) return false;
  WireWriter writer(out);
  FieldReader reader(wire, dictionary);
  for (FieldView f; reader.next(f);) {
    if (f.tag == 8) {
      writer.begin(f.value);
    } else if (f.tag == 9 || f.tag == 10 || dictionary.data_tag_of(f.tag) != 0) {
      // Made afresh: the writer computes 9 and 10, add_data a data field's length.
    } else if (const int length_tag = dictionary.length_tag_of(f.tag)) {
      writer.add_data(length_tag, f.tag, secret(f.tag) ? kMask : f.value);
    } else {
      writer.add_raw(f.tag, secret(f.tag) ? kMask : f.value);
    }
  }
  return static_cast<bool>(writer.finish());
}

}  // namespace

Result write_oneline(std::string_view wire, const Dictionary& dictionary, std::string& out,
                     OnelineOptions options) {
  std::string masked;
  if (options.mask_secrets && masked_copy(wire, dictionary, masked)) wire = masked;
  const std::size_t start = out.size();
  // The body is read apart from the trailer, so that no data field reaches past the end
  // BodyLength gives it.
  constexpr std::size_t kTrailerSize = 7;  // "10=ddd<SOH>"
  std::size_t size = 0;
  const bool framed = check_frame(wire, size) && size == wire.size();
  const std::size_t body_end = framed ? size - kTrailerSize : wire.size();
  bool first = true;
  for (const std::size_t part : {std::size_t{0}, body_end}) {
    const std::string_view bytes = part == 0 ? wire.substr(0, body_end) : wire.substr(body_end);
    FieldReader reader(bytes, dictionary);
    for (FieldView f; reader.next(f);) {
      if (!first) out.push_back('|');
      first = false;
      out.append(std::to_string(f.tag)).push_back('=');
      if (options.mask_secrets && secret(f.tag)) {
        out.append(kMask);  // an unframed message's: masked where it stands
      } else if (options.hex_escapes &&
                 (dictionary.length_tag_of(f.tag) != 0 || needs_hex(f.value))) {
        out.append(kHex);
        for (unsigned char c : f.value) {
          out.push_back(kDigits[c >> 4]);
          out.push_back(kDigits[c & 0x0f]);
        }
      } else {
        out.append(f.value);
      }
    }
    if (!reader.result()) {
      out.resize(start);
      Result r = reader.result();
      r.offset += part;
      return r;
    }
  }
  out.push_back('\n');
  return Result{};
}

}  // namespace orvo::fix
