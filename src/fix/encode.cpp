// An IFieldGroup to wire bytes: 8, 9, 35, the header in the dictionary's order, the body in
// ascending tag order, the trailer, 10. Groups follow their layout's member order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "fix/dictionary_data.h"
#include "fix/field_scan.h"
#include "fix/small_vector.h"
#include "fix/wire_append.h"
#include "orvo/fix/codec.h"

namespace orvo::fix {

namespace {

// A field with a tag for a name. The name is the tag's decimal text, so it goes on the wire as
// it is.
struct Entry {
  const IField* field;
  const char* name;
  int tag;
  unsigned digits;
};

// The tag a field name stands for, or 0 for a local name ("SID", "035", "").
int tag_of_name(const char* name, unsigned& digits) noexcept {
  if (name == nullptr || *name < '1' || *name > '9') return 0;
  int tag = 0;
  unsigned n = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || ++n > 9) return 0;
    tag = tag * 10 + (*p - '0');
  }
  digits = n;
  return tag;
}

using Entries = detail::SmallVector<Entry, 48>;

// A group's fields that have tags, in ascending tag order. The group keeps them in byte order of
// their names, in which tags of one digit count are ascending already: ordering them by digit
// count alone, stably, orders them by tag.
void collect(const IFieldGroup& group, Entries& out) {
  unsigned per_length[10] = {};
  unsigned lengths = 0;  // a bit for each digit count seen
  for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
    const char* name = f->getName();
    unsigned digits = 0;
    if (const int tag = tag_of_name(name, digits); tag != 0) {
      out.push_back(Entry{f, name, tag, digits});
      ++per_length[digits];
      lengths |= 1U << digits;
    }
  }
  // Names of one length (most group entries) are in tag order as they come.
  if ((lengths & (lengths - 1)) == 0) return;
  Entries raw;
  raw.resize_uninitialized(out.size());
  std::copy(out.begin(), out.end(), raw.begin());
  std::size_t start[10] = {};
  for (unsigned d = 1; d < 10; ++d) start[d] = start[d - 1] + per_length[d - 1];
  for (const Entry& e : raw) out[start[e.digits]++] = e;
}

const Entry* find(const Entries& entries, int tag) noexcept {
  std::size_t lo = 0;
  std::size_t hi = entries.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (entries[mid].tag < tag) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < entries.size() && entries[lo].tag == tag ? &entries[lo] : nullptr;
}

class Encoder {
 public:
  Encoder(std::string& out, const Dictionary& dictionary)
      : out_(out), dictionary_(dictionary), d_(detail::DictionaryAccess::tables(dictionary)) {}

  Result run(const IFieldGroup& message) {
    Entries top;
    collect(message, top);
    std::string_view begin_string = d_.begin_string;
    const Entry* bs = find(top, 8);
    const Entry* type = find(top, 35);
    if (bs != nullptr && !bs->field->isNullValue()) {
      if (!text_of(8, *bs->field, begin_string)) return error_;
      begin_string_.assign(begin_string.data(), begin_string.size());
      begin_string = begin_string_;
    }
    if (begin_string.empty()) return fail(Error::bad_begin_string, 8);
    std::string_view type_text;
    if (type == nullptr || type->field->isNullValue()) return fail(Error::missing_msg_type, 35);
    if (!text_of(35, *type->field, type_text)) return error_;
    type_.assign(type_text.data(), type_text.size());
    layout_ = dictionary_.message(type_);

    if (begin_string.find('\x01') != std::string_view::npos) {
      return fail(Error::text_contains_soh, 8);
    }
    if (type_.find('\x01') != std::string::npos) return fail(Error::text_contains_soh, 35);
    if (type_.empty()) return fail(Error::empty_value, 35);
    body_.add("35", type_);
    const std::size_t header_size = dictionary_.header().members().size();
    const std::size_t trailer_size = dictionary_.trailer().members().size();
    detail::SmallVector<const Entry*, 64> header;
    detail::SmallVector<const Entry*, 8> trailer;
    header.assign(header_size, nullptr);
    trailer.assign(trailer_size, nullptr);
    // The header and trailer fields to their places; the body in tag order between them.
    detail::SmallVector<const Entry*, 48> body;
    for (const Entry& e : top) {
      if (e.tag == 8 || e.tag == 9 || e.tag == 10 || e.tag == 35) continue;
      const auto* facts = d_.facts_of(e.tag);
      if (facts != nullptr && facts->header >= 0) {
        header[static_cast<std::size_t>(facts->header)] = &e;
      } else if (facts != nullptr && facts->trailer >= 0) {
        trailer[static_cast<std::size_t>(facts->trailer)] = &e;
      } else {
        body.push_back(&e);
      }
    }
    for (const Entry* e : header) {
      if (e != nullptr && !write(*e, top, nullptr)) return error_;
    }
    for (const Entry* e : body) {
      if (!write(*e, top, nullptr)) return error_;
    }
    for (const Entry* e : trailer) {
      if (e != nullptr && !write(*e, top, nullptr)) return error_;
    }
    // Nothing reaches out before the message is whole: 8 and 9 in front of the body, then 10
    // for the sum of it all.
    const std::size_t start = out_.size();
    out_.append("8=", 2);
    out_.append(begin_string.data(), begin_string.size());
    out_.append(
        "\x01"
        "9=",
        3);
    char length[24];
    const auto r = std::to_chars(length, length + sizeof length, body_.size());
    out_.append(length, static_cast<std::size_t>(r.ptr - length));
    out_.push_back('\x01');
    body_.append_to(out_);
    detail::append_checksum(out_, detail::checksum(out_.data() + start, out_.size() - start));
    return error_;
  }

 private:
  Result fail(Error e, int tag) {
    if (error_) error_ = Result{e, 0, tag};
    return error_;
  }
  bool failed(Error e, int tag) {
    fail(e, tag);
    return false;
  }

  // The group layout for a list under tag: in a group's entry, or at the top of the message.
  const Layout* group_layout(int tag, const Layout* in) const noexcept {
    const Member* m = nullptr;
    if (in != nullptr) {
      m = in->find(tag);
    } else {
      if (layout_ != nullptr) m = layout_->find(tag);
      if (m == nullptr) m = dictionary_.header().find(tag);
      if (m == nullptr && layout_ == nullptr) return dictionary_.any_group(tag);
    }
    return m != nullptr ? m->group : nullptr;
  }

  // The wire text of a field that is not a list nor binary.
  bool text_of(int tag, const IField& f, std::string_view& text) {
    return text_of(tag, f, f.getDataType(), text);
  }
  bool text_of(int tag, const IField& f, IField::ValueType type, std::string_view& text) {
    switch (type) {
      case IField::TYPE_STRING:
        text = f.getValueString();
        return true;
      case IField::TYPE_INT:
        return integer(f.getValueInt(), text);
      case IField::TYPE_LONG:
        return integer(f.getValueLong(), text);
      case IField::TYPE_DOUBLE: {
        const double v = f.getValueDouble();
        if (!std::isfinite(v)) return failed(Error::bad_value, tag);
        // The shortest decimal that reads back as the same double, never in exponent form.
        const auto r = std::to_chars(number_, number_ + sizeof number_, v == 0.0 ? 0.0 : v,
                                     std::chars_format::fixed);
        if (r.ec != std::errc()) return failed(Error::bad_value, tag);
        text = std::string_view(number_, static_cast<std::size_t>(r.ptr - number_));
        return true;
      }
      default:
        return failed(Error::bad_value, tag);
    }
  }

  bool integer(long long v, std::string_view& text) {
    const auto r = std::to_chars(number_, number_ + sizeof number_, v);
    text = std::string_view(number_, static_cast<std::size_t>(r.ptr - number_));
    return true;
  }

  bool put(const Entry& e, std::string_view value) {
    if (value.empty()) return failed(Error::empty_value, e.tag);
    body_.add(std::string_view(e.name, e.digits), value);
    return true;
  }

  // Writes one field of a group (the message at the top, in == null) whose fields are siblings.
  bool write(const Entry& e, const Entries& siblings, const Layout* in) {
    const IField& f = *e.field;
    const IField::ValueType type = f.getDataType();
    if (type == IField::TYPE_NULL) return true;
    const auto* facts = d_.facts_of(e.tag);
    const int data_tag = facts != nullptr ? facts->data_tag : 0;
    const int length_tag = facts != nullptr ? facts->length_tag : 0;
    if (type == IField::TYPE_STRING && (data_tag | length_tag) == 0) {
      // The usual field: a text as it goes on the wire.
      const char* text = f.getValueString();
      if (text == nullptr) return failed(Error::empty_value, e.tag);  // another IField's null
      if (std::strchr(text, '\x01') != nullptr) return failed(Error::text_contains_soh, e.tag);
      return put(e, std::string_view(text));
    }
    if (data_tag != 0) {
      // A length field goes with its data field, computed.
      const Entry* data = find(siblings, data_tag);
      if (data != nullptr && !data->field->isNullValue()) return true;
    }
    if (type == IField::TYPE_LIST) return write_group(e, in);
    if (length_tag != 0) {
      std::string_view bytes;
      if (type == IField::TYPE_BINARY) {
        int size = 0;
        const void* p = f.getValueBinary(size);
        bytes = std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(size));
      } else if (!text_of(e.tag, f, type, bytes)) {
        return false;
      }
      if (bytes.empty()) return failed(Error::empty_value, e.tag);
      char length[24];
      char tag[12];
      auto r = std::to_chars(length, length + sizeof length, bytes.size());
      const std::string_view length_text(length, static_cast<std::size_t>(r.ptr - length));
      r = std::to_chars(tag, tag + sizeof tag, length_tag);
      body_.add(std::string_view(tag, static_cast<std::size_t>(r.ptr - tag)), length_text);
      body_.add(std::string_view(e.name, e.digits), bytes);
      return true;
    }
    if (type == IField::TYPE_BINARY) return failed(Error::not_a_data_field, e.tag);
    std::string_view text;
    if (!text_of(e.tag, f, type, text)) return false;
    if (std::memchr(text.data(), '\x01', text.size()) != nullptr) {
      return failed(Error::text_contains_soh, e.tag);
    }
    return put(e, text);
  }

  bool write_group(const Entry& e, const Layout* in) {
    const Layout* g = group_layout(e.tag, in);
    if (g == nullptr || g->members().empty()) return failed(Error::unknown_group, e.tag);
    const IFieldGroupList* list = e.field->getValueList();
    const int count = list->size();
    char text[12];
    const auto r = std::to_chars(text, text + sizeof text, count);
    if (!put(e, std::string_view(text, static_cast<std::size_t>(r.ptr - text)))) return false;
    const IFieldGroup* entry = list->getFirst();
    for (int i = 0; i < count && entry != nullptr; ++i, entry = list->getNext()) {
      if (!write_entry(*entry, *g)) return false;
    }
    return true;
  }

  bool write_entry(const IFieldGroup& group, const Layout& g) {
    Entries fields;
    collect(group, fields);
    // Each field's member position; a member data field's length field goes just before it.
    struct Placed {
      Entry entry;
      std::size_t order;  // twice the member position, one more for the member itself
    };
    detail::SmallVector<Placed, 16> ordered;
    const Member* first = g.members().data();
    bool delimiter = false;
    for (const Entry& e : fields) {
      const Member* m = g.find(e.tag);
      Placed placed{e, 0};
      if (m != nullptr) {
        placed.order = 2 * static_cast<std::size_t>(m - first) + 1;
        delimiter = delimiter || (m == first && !e.field->isNullValue());
      } else {
        // Only a member data field's length field may stand beside the members, and only with
        // its data field.
        const int data_tag = d_.data_tag_of(e.tag);
        const Member* data = data_tag != 0 ? g.find(data_tag) : nullptr;
        if (data == nullptr || find(fields, data_tag) == nullptr) {
          return failed(Error::field_not_in_group, e.tag);
        }
        placed.order = 2 * static_cast<std::size_t>(data - first);
      }
      ordered.push_back(placed);
    }
    if (!delimiter) return failed(Error::missing_delimiter, g.delimiter());
    // Few fields: an insertion sort by member position.
    for (std::size_t i = 1; i < ordered.size(); ++i) {
      const Placed moving = ordered[i];
      std::size_t j = i;
      for (; j > 0 && ordered[j - 1].order > moving.order; --j) ordered[j] = ordered[j - 1];
      ordered[j] = moving;
    }
    for (const Placed& p : ordered) {
      if (!write(p.entry, fields, &g)) return false;
    }
    return true;
  }

  std::string& out_;
  detail::BodyBuffer body_;
  const Dictionary& dictionary_;
  const detail::DictionaryData& d_;
  const Layout* layout_ = nullptr;
  std::string begin_string_;
  std::string type_;
  Result error_;
  char number_[400];
};

}  // namespace

Result encode(const IFieldGroup& message, const Dictionary& dictionary, std::string& out) {
  Encoder encoder(out, dictionary);
  return encoder.run(message);
}

}  // namespace orvo::fix
