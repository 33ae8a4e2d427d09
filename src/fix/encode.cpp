// An IFieldGroup to wire bytes: 8, 9, 35, the header in the dictionary's order, the body in
// ascending tag order, the trailer, 10. Groups follow their layout's member order.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "fix/dictionary_data.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/wire_writer.h"

namespace orvo::fix {

namespace {

const detail::DictionaryData& tables(const Dictionary& d) {
  static const detail::DictionaryData empty;
  const detail::DictionaryData* data = detail::DictionaryAccess::data(d);
  return data != nullptr ? *data : empty;
}

// The tag a field name stands for, or 0 for a local name ("SID", "035", "").
int tag_of_name(const char* name) noexcept {
  if (name == nullptr || *name < '1' || *name > '9') return 0;
  int tag = 0;
  int digits = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 9) return 0;
    tag = tag * 10 + (*p - '0');
  }
  return tag;
}

struct Entry {
  int tag;
  const IField* field;
};

// A group's fields that have tags, in ascending tag order.
class Fields {
 public:
  explicit Fields(const IFieldGroup& group) {
    for (const IField* f = group.getFirst(); f != nullptr; f = group.getNext()) {
      if (const int tag = tag_of_name(f->getName()); tag != 0) entries_.push_back(Entry{tag, f});
    }
    // Names sort by bytes: tags of one digit count are in order already.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  }

  const IField* find(int tag) const noexcept {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), tag,
                                     [](const Entry& e, int t) { return e.tag < t; });
    return at != entries_.end() && at->tag == tag ? at->field : nullptr;
  }
  const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
};

bool accepts(const Layout& layout, const detail::DictionaryData& d, int tag) noexcept {
  if (layout.find(tag) != nullptr) return true;
  const FieldInfo* f = d.field(tag);
  return f != nullptr && f->data_tag != 0 && layout.find(f->data_tag) != nullptr;
}

class Encoder {
 public:
  Encoder(std::string& out, const Dictionary& dictionary)
      : writer_(out), dictionary_(dictionary), d_(tables(dictionary)) {}

  Result run(const IFieldGroup& message) {
    const Fields top(message);
    std::string_view begin_string = d_.begin_string;
    const IField* bs = top.find(8);
    const IField* type = top.find(35);
    if (bs != nullptr && !bs->isNullValue()) {
      if (!text_of(8, *bs, begin_string)) return error_;
      begin_string_.assign(begin_string.data(), begin_string.size());
      begin_string = begin_string_;
    }
    if (begin_string.empty()) return fail(Error::bad_begin_string, 8);
    std::string_view type_text;
    if (type == nullptr || type->isNullValue()) return fail(Error::missing_msg_type, 35);
    if (!text_of(35, *type, type_text)) return error_;
    type_.assign(type_text.data(), type_text.size());
    layout_ = dictionary_.message(type_);

    writer_.begin(begin_string);
    writer_.add(35, type_);
    const Layout& header = dictionary_.header();
    const Layout& trailer = dictionary_.trailer();
    for (const Member& m : header.members()) {
      if (m.tag == 8 || m.tag == 9 || m.tag == 35) continue;
      if (const IField* f = top.find(m.tag); f != nullptr && !write(m.tag, *f, top, nullptr)) {
        return abandon();
      }
    }
    for (const Entry& e : top.entries()) {
      if (e.tag == 8 || e.tag == 9 || e.tag == 10 || e.tag == 35) continue;
      if (header.find(e.tag) != nullptr || trailer.find(e.tag) != nullptr) continue;
      if (!write(e.tag, *e.field, top, nullptr)) return abandon();
    }
    for (const Member& m : trailer.members()) {
      if (m.tag == 10) continue;
      if (const IField* f = top.find(m.tag); f != nullptr && !write(m.tag, *f, top, nullptr)) {
        return abandon();
      }
    }
    const Result r = writer_.finish();
    return error_ ? r : error_;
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
  Result abandon() {
    if (error_ && !writer_.result()) error_ = writer_.result();
    writer_.cancel();
    return error_;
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
    switch (f.getDataType()) {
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

  // Writes one field of a group (the message at the top, in == null) whose fields are siblings.
  bool write(int tag, const IField& f, const Fields& siblings, const Layout* in) {
    const IField::ValueType type = f.getDataType();
    if (type == IField::TYPE_NULL) return true;
    const FieldInfo* info = d_.field(tag);
    if (info != nullptr && info->data_tag != 0) {
      // A length field goes with its data field, computed.
      const IField* data = siblings.find(info->data_tag);
      if (data != nullptr && !data->isNullValue()) return true;
    }
    if (type == IField::TYPE_LIST) return write_group(tag, f, in);
    if (info != nullptr && info->length_tag != 0) {
      std::string_view bytes;
      if (type == IField::TYPE_BINARY) {
        int size = 0;
        const void* p = f.getValueBinary(size);
        bytes = std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(size));
      } else if (!text_of(tag, f, bytes)) {
        return false;
      }
      return writer_.add_data(info->length_tag, tag, bytes) || failed_writer();
    }
    if (type == IField::TYPE_BINARY) return failed(Error::not_a_data_field, tag);
    std::string_view text;
    if (!text_of(tag, f, text)) return false;
    return writer_.add(tag, text) || failed_writer();
  }

  bool failed_writer() {
    if (error_) error_ = writer_.result();
    return false;
  }

  bool write_group(int tag, const IField& f, const Layout* in) {
    const Layout* g = group_layout(tag, in);
    if (g == nullptr || g->members().empty()) return failed(Error::unknown_group, tag);
    const IFieldGroupList* list = f.getValueList();
    const int count = list->size();
    if (!writer_.add_int(tag, count)) return failed_writer();
    const IFieldGroup* entry = list->getFirst();
    for (int i = 0; i < count && entry != nullptr; ++i, entry = list->getNext()) {
      if (!write_entry(*entry, *g)) return false;
    }
    return true;
  }

  bool write_entry(const IFieldGroup& entry, const Layout& g) {
    const Fields fields(entry);
    const IField* delimiter = fields.find(g.delimiter());
    if (delimiter == nullptr || delimiter->isNullValue()) {
      return failed(Error::missing_delimiter, g.delimiter());
    }
    for (const Entry& e : fields.entries()) {
      if (g.find(e.tag) != nullptr) continue;
      // Only a member data field's length field may stand beside the members, and only with it.
      const FieldInfo* info = d_.field(e.tag);
      if (!accepts(g, d_, e.tag) || fields.find(info->data_tag) == nullptr) {
        return failed(Error::field_not_in_group, e.tag);
      }
    }
    for (const Member& m : g.members()) {
      const IField* f = fields.find(m.tag);
      if (f != nullptr && !write(m.tag, *f, fields, &g)) return false;
    }
    return true;
  }

  WireWriter writer_;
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
