// The named form: the wire's fields in order, a stack of the groups open for the indent.
#include "orvo/fix/named_form.h"

#include <vector>

#include "orvo/fix/field_reader.h"

namespace orvo::fix {

namespace {

// Two digits a byte, high half first: 0x1f gives "1f". The cast to unsigned char keeps bytes above
// 0x7f from giving a negative index.
void append_hex(std::string_view bytes, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  out += "hex:";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
}

// Writes one line, two spaces a level: name(tag)=value name(value) where the dictionary knows both
// names, plain tag=value where it knows neither. Data fields go out as hex, since they may hold
// line ends.
void append_field(const FieldView& f, const Dictionary& d, std::size_t depth, std::string& out) {
  out.append(depth * 2, ' ');
  const FieldInfo* info = d.field(f.tag);
  if (info != nullptr && !info->name.empty()) out += info->name + "(";
  out += std::to_string(f.tag);
  if (info != nullptr && !info->name.empty()) out += ')';
  out += '=';
  const std::string_view value_name = d.value_name(f.tag, f.value);
  if (d.length_tag_of(f.tag) != 0) {
    append_hex(f.value, out);
  } else if (value_name.empty()) {
    out.append(f.value.data(), f.value.size());
  } else {
    out.append(value_name.data(), value_name.size());
    out += '(';
    out.append(f.value.data(), f.value.size());
    out += ')';
  }
  out += '\n';
}

}  // namespace

Result write_named(std::string_view wire, const Dictionary& dictionary, std::string& out) {
  // The groups open, innermost last; a field that is none of the innermost's members closes it.
  std::vector<const Layout*> open;
  const Layout* message = nullptr;
  FieldReader reader(wire, dictionary);
  for (FieldView f; reader.next(f);) {
    if (f.tag == 35) message = dictionary.message(f.value);
    // A length field leaves the groups open even when it is not a member; the field after it
    // decides whether they close.
    while (!open.empty() && open.back()->find(f.tag) == nullptr &&
           dictionary.data_tag_of(f.tag) == 0) {
      open.pop_back();
    }
    append_field(f, dictionary, open.size(), out);
    const Layout* level = !open.empty() ? open.back() : message;
    const Member* m = level != nullptr ? level->find(f.tag) : nullptr;
    // Header fields are not in the message's layout, so a group of the header is looked up apart.
    if (m == nullptr && open.empty()) m = dictionary.header().find(f.tag);
    const Layout* group = m != nullptr ? m->group : nullptr;
    if (group == nullptr && open.empty() && message == nullptr) group = dictionary.any_group(f.tag);
    // Pushed after the count field is written, so the count stands at the outer depth and its
    // members one level deeper.
    if (group != nullptr) open.push_back(group);
  }
  // On a fault the lines written before it stay in out.
  return reader.result();
}

}  // namespace orvo::fix
