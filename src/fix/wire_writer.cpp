#include "orvo/fix/wire_writer.h"

#include <charconv>
#include <cstring>

#include "fix/field_scan.h"
#include "fix/text_scan.h"
#include "fix/wire_append.h"

namespace orvo::fix {

namespace {

constexpr std::size_t kShortField = 64;  // values of up to this many bytes are composed locally

// Appends tag=value<SOH>: a short field composed here and appended at once, which costs less
// than an append of each part. Out of line, where the value's size is not known.
[[gnu::noinline]] void append_field(std::string& out, unsigned tag, std::string_view value) {
  char field[kShortField + 16];
  char* p = detail::put_tag(field, tag);
  if (value.size() > kShortField) {
    out.append(field, static_cast<std::size_t>(p - field));
    out.append(value.data(), value.size());
    out.push_back(detail::kSoh);
    return;
  }
  p = detail::put_bytes(p, value.data(), value.size());
  *p++ = detail::kSoh;
  out.append(field, static_cast<std::size_t>(p - field));
}

}  // namespace

WireWriter::WireWriter(std::string& out) noexcept : out_(&out) {}

void WireWriter::begin(std::string_view begin_string) {
  if (open_) out_->resize(start_);
  start_ = out_->size();
  open_ = true;
  result_ = Result{};
  if (begin_string.empty() || begin_string.find(detail::kSoh) != std::string_view::npos) {
    fail(Error::bad_begin_string, 8);
    return;
  }
  out_->append("8=", 2);
  out_->append(begin_string.data(), begin_string.size());
  out_->push_back(detail::kSoh);
  body_start_ = out_->size();
}

bool WireWriter::fail(Error error, int tag) {
  if (result_) result_ = Result{error, 0, tag};
  return false;
}

bool WireWriter::add(int tag, std::string_view value) {
  const char* end = value.data() + value.size();
  if (detail::find_soh(value.data(), end) != end) return fail(Error::text_contains_soh, tag);
  return add_raw(tag, value);
}

bool WireWriter::add_int(int tag, long long value) {
  char text[24];
  const auto r = std::to_chars(text, text + sizeof text, value);
  return add_raw(tag, std::string_view(text, static_cast<std::size_t>(r.ptr - text)));
}

bool WireWriter::add_data(int length_tag, int data_tag, std::string_view bytes) {
  if (!add_int(length_tag, static_cast<long long>(bytes.size()))) return false;
  return add_raw(data_tag, bytes);
}

bool WireWriter::add_raw(int tag, std::string_view value) {
  if (!open_) return fail(Error::writer_not_started, tag);
  if (tag <= 0) return fail(Error::bad_tag, tag);
  if (value.empty()) return fail(Error::empty_value, tag);
  if (!result_) return false;
  append_field(*out_, static_cast<unsigned>(tag), value);
  return true;
}

void WireWriter::cancel() noexcept {
  if (open_) out_->resize(start_);
  open_ = false;
}

Result WireWriter::finish() {
  if (!open_) {
    fail(Error::writer_not_started, 0);
    return result_;
  }
  open_ = false;
  if (!result_) {
    out_->resize(start_);
    return result_;
  }
  // 9 goes between 8 and the body, whose size is only known now.
  char length[16] = {'9', '='};
  const std::size_t body = out_->size() - body_start_;
  const auto r = std::to_chars(length + 2, length + sizeof length - 1, body);
  *r.ptr = detail::kSoh;
  out_->insert(body_start_, length, static_cast<std::size_t>(r.ptr + 1 - length));
  detail::append_checksum(*out_, detail::checksum(out_->data() + start_, out_->size() - start_));
  return result_;
}

}  // namespace orvo::fix
