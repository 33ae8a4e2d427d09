#include "fix/input_splitter.h"

#include <algorithm>

#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"

namespace orvo_fix_tool {

using orvo::fix::Dictionary;
using orvo::fix::Error;
using orvo::fix::kSoh;
using orvo::fix::Result;

namespace {

constexpr std::string_view kStart = "8=FIX";
// A BodyLength or data length beyond this is taken as a fault at once rather than waited for:
// no real message is so long, and a stream would otherwise be held in memory to its end.
constexpr std::size_t kMaxMessageSize = 16 * 1024 * 1024;

bool is_blank(char c) {
  return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

// A message may start anywhere a tag could not go on: not right after a digit.
bool is_boundary(char before) {
  return before < '0' || before > '9';
}

// A decimal count of at most nine digits, else -1.
long parse_count(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

InputSplitter::InputSplitter(const Dictionary* dictionary) : dictionary_(dictionary) {}

void InputSplitter::feed(std::string_view bytes) {
  compact();
  buffer_.append(bytes.data(), bytes.size());
}

void InputSplitter::finish() {
  finished_ = true;
}

void InputSplitter::compact() {
  if (position_ < 64 * 1024 && position_ * 2 < buffer_.size()) return;
  buffer_.erase(0, position_);
  dropped_ += position_;
  position_ = 0;
}

const Dictionary& InputSplitter::dictionary_for(std::string_view message) const {
  if (dictionary_) return *dictionary_;
  // The BeginString runs from after "8=" to the first separator.
  const std::size_t end = message.find_first_of(std::string_view("\x01|\n", 3), 2);
  const std::string_view begin_string =
      message.substr(2, end == std::string_view::npos ? std::string_view::npos : end - 2);
  const Dictionary* builtin = Dictionary::builtin(begin_string);
  return builtin ? *builtin : Dictionary::fix44();
}

std::size_t InputSplitter::find_start(std::size_t from) const {
  for (std::size_t p = buffer_.find(kStart, from); p != std::string::npos;
       p = buffer_.find(kStart, p + 1)) {
    if ((p == 0 || is_boundary(buffer_[p - 1])) && versioned(p)) return p;
  }
  return std::string::npos;
}

bool InputSplitter::versioned(std::size_t p) const {
  // "8=FIX." or "8=FIXT.", or what may yet become one.
  const std::size_t after = p + kStart.size();
  return after >= buffer_.size() || buffer_[after] == '.' || buffer_[after] == 'T';
}

bool InputSplitter::undecided(std::size_t p) const {
  return !finished_ && p + kStart.size() >= buffer_.size();
}

bool InputSplitter::skip_to_next_start() {
  const std::size_t p = find_start(position_ + 1);
  if (p != std::string::npos && undecided(p)) {
    position_ = p - 1;  // looked at again once the byte after "8=FIX" is here
    return false;
  }
  if (p != std::string::npos) {
    position_ = p;
    skipping_ = false;
    return true;
  }
  // Keep the bytes that may yet begin a start once more arrive.
  if (finished_) {
    position_ = buffer_.size();
  } else if (buffer_.size() - position_ > kStart.size()) {
    position_ = buffer_.size() - kStart.size();
  }
  return false;
}

// Turns one "|" line into wire bytes, one byte for one: each "|" (and the line's end) becomes
// SOH, and a data field's value is taken by its length field, so it may hold "|". The message
// ends after its CheckSum field or at the end of the line.
InputSplitter::Pipe InputSplitter::convert_pipe_line(std::string_view rest, std::string& wire,
                                                     std::size_t& consumed) const {
  const Dictionary& dictionary = dictionary_for(rest);
  wire.clear();
  std::size_t i = 0;
  int previous_tag = 0;
  long previous_value = -1;
  for (;;) {
    if (i == rest.size()) {
      if (!finished_) return Pipe::need_more;
      if (!wire.empty() && wire.back() != kSoh) wire.push_back(kSoh);  // the last field's end
      consumed = i;
      return Pipe::done;
    }
    if (rest[i] == '\n' || rest[i] == '\r') {  // a line ending after a closing "|"
      consumed = i;
      return Pipe::done;
    }
    // The tag, up to '=' (or a separator, for a malformed field the framing check reports).
    const std::size_t field_start = i;
    while (i < rest.size() && rest[i] != '=' && rest[i] != '|' && rest[i] != '\n' &&
           rest[i] != '\r')
      ++i;
    const long tag_number = parse_count(rest.substr(field_start, i - field_start));
    const int tag = tag_number > 0 ? static_cast<int>(tag_number) : 0;
    std::size_t value_start = i;
    if (i < rest.size() && rest[i] == '=') {
      value_start = ++i;
      const int length_tag = tag > 0 ? dictionary.length_tag_of(tag) : 0;
      if (length_tag != 0 && length_tag == previous_tag && previous_value >= 0 &&
          static_cast<std::size_t>(previous_value) <= kMaxMessageSize) {
        const std::size_t length = static_cast<std::size_t>(previous_value);
        if (rest.size() - i < length && !finished_) return Pipe::need_more;
        i += std::min(length, rest.size() - i);
      }
    }
    while (i < rest.size() && rest[i] != '|' && rest[i] != '\n' && rest[i] != '\r') ++i;
    if (i == rest.size() && !finished_) return Pipe::need_more;
    wire.append(rest.data() + field_start, i - field_start);
    previous_tag = tag;
    previous_value = parse_count(rest.substr(value_start, i - value_start));
    if (i == rest.size()) continue;  // finished: closed above
    wire.push_back(kSoh);
    const bool line_end = rest[i] != '|';
    ++i;
    if (line_end || tag == 10) {
      consumed = i;
      return Pipe::done;
    }
  }
}

bool InputSplitter::next(InputMessage& out) {
  if (skipping_ && !skip_to_next_start()) return false;
  while (position_ < buffer_.size() && is_blank(buffer_[position_])) ++position_;
  const std::string_view rest = std::string_view(buffer_).substr(position_);
  if (rest.empty()) return false;
  out = InputMessage();
  out.offset = dropped_ + position_;
  const std::size_t prefix = std::min(rest.size(), kStart.size());
  if (rest.compare(0, prefix, kStart.substr(0, prefix)) != 0 ||
      (prefix == kStart.size() && !versioned(position_))) {
    // Text: up to the next message's start or through the end of its line, whichever is first.
    const std::size_t start = find_start(position_ + 1);
    if (start != std::string::npos && undecided(start)) return false;
    std::size_t end = buffer_.find('\n', position_);
    end = end == std::string::npos ? std::string::npos : end + 1;
    if (start != std::string::npos && (end == std::string::npos || start < end)) end = start;
    if (end == std::string::npos) {
      // The line goes on: wait for more, short of what could start a message at its end.
      if (!finished_ && buffer_.size() - position_ < kMaxMessageSize) return false;
      end = buffer_.size();
    }
    out.skipped = end - position_;
    position_ = end;
    return true;
  }
  if (rest.size() < kStart.size() && !finished_) return false;

  // The BeginString's separator tells the form of the message.
  const std::size_t separator = rest.find_first_of(std::string_view("\x01|\n", 3));
  if (separator == std::string_view::npos && !finished_) return false;
  std::size_t size = 0;
  if (separator != std::string_view::npos && rest[separator] != kSoh) {
    std::size_t consumed = 0;
    if (convert_pipe_line(rest, out.wire, consumed) == Pipe::need_more) return false;
    position_ += consumed;
    out.error = orvo::fix::check_frame(out.wire, size, kMaxMessageSize);
    if (out.error && size != out.wire.size()) out.error = Result{Error::trailing_bytes, size, 0};
    return true;
  }
  out.error = orvo::fix::check_frame(rest, size, kMaxMessageSize);
  if (out.error.error == Error::incomplete && !finished_) return false;
  if (!out.error) {
    skipping_ = true;
    return true;
  }
  out.wire.assign(rest.data(), size);
  position_ += size;
  return true;
}

}  // namespace orvo_fix_tool
