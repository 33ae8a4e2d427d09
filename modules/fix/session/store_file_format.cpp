/*
 * Encodes and decodes the store's two files and wraps the file calls of Windows and POSIX behind
 * one set of functions. appendRecord and numbersText produce the bytes; RecordReader and
 * parseNumbers take them back and check form, range and checksum. RecordReader keeps a window of
 * the body in memory: next asks fill for bytes, has parse judge them at the current position and,
 * after damage, moves on byte by byte until a whole record parses. A failed read also ends the
 * sequence, so callers have to ask failed() once next returns end.
 */
#include "store_file_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvo::fix::transport::store_file {
namespace {

// Twenty digits hold the largest 64-bit value, 18446744073709551615.
constexpr std::size_t kNumberWidth = 20;
constexpr std::size_t kCrcWidth = 8;
// "<20> <20> <20> <8>\n", and the forms before: "<20> <20> <8>\n" (no unsent mark) and
// "<20> <20>\n" (no checksum either).
constexpr std::size_t kNumbersSize = 3 * kNumberWidth + kCrcWidth + 4;
// The three forms are 72, 51 and 42 bytes long, so parseNumbers can tell them apart by length
// alone.
constexpr std::size_t kMarklessNumbersSize = 2 * kNumberWidth + kCrcWidth + 3;
constexpr std::size_t kLegacyNumbersSize = 2 * kNumberWidth + 2;
// "<seq> <size> <crc>\n" at its longest.
constexpr std::size_t kMaxHeader = 2 * kNumberWidth + kCrcWidth + 3;
// The least that fill asks for at a time, unless the file ends sooner; it spares a system call per
// small record.
constexpr std::size_t kChunk = 64 * 1024;
constexpr char kHex[] = "0123456789abcdef";

// Builds the byte table for CRC-32C, lowest bit first, with the Castagnoli polynomial in reflected
// form. Entry i is the remainder of byte i after eight shifts.
std::array<std::uint32_t, 256> makeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? (c >> 1) ^ 0x82f63b78U : c >> 1;
    table[i] = c;
  }
  return table;
}

// Writes the highest digit first and keeps leading zeros, so 0x1a2b becomes "00001a2b" and the
// width is fixed.
void appendCrc(std::uint32_t crc, std::string& out) {
  for (int shift = 28; shift >= 0; shift -= 4) out.push_back(kHex[(crc >> shift) & 0xfU]);
}

// Accepts lower-case digits only, the one spelling appendCrc writes.
bool readCrc(std::string_view text, std::uint32_t& crc) {
  if (text.size() != kCrcWidth) return false;
  crc = 0;
  for (const char c : text) {
    const char* at = std::strchr(kHex, c);
    // strchr also finds the terminator of kHex, so a zero byte would otherwise pass as a digit of
    // value 16.
    if (c == '\0' || at == nullptr) return false;
    crc = crc << 4 | static_cast<std::uint32_t>(at - kHex);
  }
  return true;
}

// A decimal number of 1 to 20 digits, without leading zeros unless zeroPadded.
bool readNumber(std::string_view text, bool zeroPadded, std::uint64_t& value) {
  if (text.empty() || text.size() > kNumberWidth ||
      (!zeroPadded && text.size() > 1 && text[0] == '0'))
    return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. After
    // 1844674407370955161 a digit 5 still fits, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// The buffer holds the 20 digits and the terminator.
std::string padded(std::uint64_t n) {
  char text[24];
  std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(n));
  return text;
}

}  // namespace

// Inverting on entry and exit makes calls chain: crc32c(crc32c(0, a), b) equals the checksum of a
// followed by b. Start with 0.
std::uint32_t crc32c(std::uint32_t crc, std::string_view bytes) noexcept {
  static const std::array<std::uint32_t, 256> table = makeTable();
  crc = ~crc;
  for (const char c : bytes) crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xffU] ^ crc >> 8;
  return ~crc;
}

// Message 7 of the five bytes "hello" becomes "7 5 ", eight checksum digits, a newline, "hello"
// and a newline. wire must not point into out, whose storage may move as it grows.
void appendRecord(std::uint64_t seq, std::string_view wire, std::string& out) {
  const std::size_t start = out.size();
  out.append(std::to_string(seq)).push_back(' ');
  out.append(std::to_string(wire.size())).push_back(' ');
  // Covers the header up to and including its second space, then the message. Taking it from start
  // leaves out records already in the buffer.
  const std::uint32_t crc = crc32c(crc32c(0, std::string_view(out).substr(start)), wire);
  appendCrc(crc, out);
  out.push_back('\n');
  out.append(wire.data(), wire.size());
  out.push_back('\n');
}

// The checksum covers the first 63 bytes, three times 20 digits and a space; with 8 digits and the
// newline that makes 72.
std::string numbersText(std::uint64_t nextOut, std::uint64_t nextIn, std::uint64_t unsentFrom) {
  std::string text = padded(nextOut) + ' ' + padded(nextIn) + ' ' + padded(unsentFrom) + ' ';
  appendCrc(crc32c(0, text), text);
  text.push_back('\n');
  return text;
}

// Sets numbers on success only. On failure offset is where the number at fault starts, or 0 when
// the file as a whole is wrong.
bool parseNumbers(std::string_view text, Numbers& numbers, std::string& reason,
                  std::size_t& offset) {
  offset = 0;
  if (text.empty()) {
    reason = "the file is empty";
    return false;
  }
  const bool legacy = text.size() == kLegacyNumbersSize;
  const bool marked = text.size() == kNumbersSize;
  if (!legacy && !marked && text.size() != kMarklessNumbersSize) {
    reason = "the file is " + std::to_string(text.size()) + " bytes long, not " +
             std::to_string(kNumbersSize);
    return false;
  }
  const std::size_t count = marked ? 3 : 2;
  // Where the checksum starts: byte 63 with an unsent mark, byte 42 without. The oldest form ends
  // there.
  const std::size_t crcAt = count * (kNumberWidth + 1);
  bool form = text.back() == '\n';
  // Checks the spaces between the numbers, at byte 20 and, with three numbers, at byte 41.
  for (std::size_t i = 1; i < count; ++i) form = form && text[i * (kNumberWidth + 1) - 1] == ' ';
  std::uint32_t crc = 0;
  if (!legacy) form = form && text[crcAt - 1] == ' ' && readCrc(text.substr(crcAt, kCrcWidth), crc);
  if (!form) {
    reason = "the file is not in the store's form";
    return false;
  }
  // Comes before the range checks, so changed bytes are reported as a mismatch and not as an odd
  // number.
  if (!legacy && crc32c(0, text.substr(0, crcAt)) != crc) {
    reason = "the numbers do not match their checksum";
    return false;
  }
  // A form without the unsent mark leaves the third value at 0, which stands for none.
  std::uint64_t values[3] = {0, 0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    if (!readNumber(text.substr(i * (kNumberWidth + 1), kNumberWidth), true, values[i])) {
      values[i] = UINT64_MAX;  // not a number: out of range below
    }
  }
  if (values[0] == 0 || values[0] > kMaxSeqNum) {
    reason = "the next outgoing number is not one from 1 to 2^63-1";
    return false;
  }
  if (values[1] == 0 || values[1] > kMaxSeqNum) {
    offset = kNumberWidth + 1;
    reason = "the next incoming number is not one from 1 to 2^63-1";
    return false;
  }
  // A message is marked unsent once stored and before it is counted: at most the next number.
  if (values[2] > values[0]) {
    offset = 2 * (kNumberWidth + 1);
    reason = "the first unsent number lies above the next outgoing number";
    return false;
  }
  numbers.nextOut = values[0];
  numbers.nextIn = values[1];
  numbers.unsentFrom = values[2];
  return true;
}

// ---------------------------------------------------------------- files

#ifdef _WIN32
int openFile(const std::string& path, bool create) {
  // Binary mode keeps the C runtime from translating line ends, which would shift the byte
  // offsets.
  return ::_open(path.c_str(), _O_RDWR | _O_BINARY | (create ? _O_CREAT : 0), _S_IREAD | _S_IWRITE);
}
bool writeAt(int file, const char* data, std::size_t size, std::uint64_t offset) {
  // Seeking and writing are two steps on one shared file position, so calls on the same descriptor
  // must not overlap.
  if (::_lseeki64(file, static_cast<long long>(offset), SEEK_SET) < 0) return false;
  return ::_write(file, data, static_cast<unsigned>(size)) == static_cast<int>(size);
}
long long readAt(int file, char* data, std::size_t size, std::uint64_t offset) {
  if (::_lseeki64(file, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(file, data, static_cast<unsigned>(size));
}
bool truncateFile(int file, std::uint64_t size) {
  // _chsize_s returns an error code, not -1, so success is 0.
  return ::_chsize_s(file, static_cast<long long>(size)) == 0;
}
bool syncFile(int file) {
  return ::_commit(file) == 0;
}
void closeFile(int file) {
  ::_close(file);
}
long long fileSize(int file) {
  // Moves the file position, which does no harm because readAt and writeAt seek first.
  return ::_lseeki64(file, 0, SEEK_END);
}
#else
int openFile(const std::string& path, bool create) {
  // An existing file keeps its contents, as there is no truncation. A new one is readable and
  // writable by its owner only, and the descriptor does not pass to programs started with exec.
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
}
// Goes on after a short write or an interrupting signal until everything is written. A write that
// makes no progress counts as failure, so the loop cannot spin.
bool writeAt(int file, const char* data, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const ssize_t done = ::pwrite(file, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
}
// A result below size means the end of the file was reached; -1 means the read failed.
long long readAt(int file, char* data, std::size_t size, std::uint64_t offset) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t done =
        ::pread(file, data + total, size - total, static_cast<off_t>(offset + total));
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    if (done == 0) break;
    total += static_cast<std::size_t>(done);
  }
  return static_cast<long long>(total);
}
bool truncateFile(int file, std::uint64_t size) {
  return ::ftruncate(file, static_cast<off_t>(size)) == 0;
}
bool syncFile(int file) {
  // fdatasync flushes the data and the file size needed to read it back, but may leave out the
  // timestamps.
  return ::fdatasync(file) == 0;
}
void closeFile(int file) {
  ::close(file);
}
long long fileSize(int file) {
  struct stat s {};
  return ::fstat(file, &s) == 0 ? static_cast<long long>(s.st_size) : -1;
}
#endif

// ---------------------------------------------------------------- RecordReader

RecordReader::RecordReader(int file, std::uint64_t size, std::uint64_t from, bool legacy)
    : file_(file), size_(size), legacy_(legacy), position_(from), bufferStart_(from) {}

// Makes at least wanted bytes available from position_, or all that remain up to size_, so true
// does not promise the full count. False means a read failed. bufferStart_ is the file offset of
// the buffer's first byte and must move together with it.
bool RecordReader::fill(std::size_t wanted) {
  const std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
  if (buffer_.size() - std::min(at, buffer_.size()) >= wanted) return true;
  // Bytes before the next record are no longer needed.
  buffer_.erase(0, std::min(at, buffer_.size()));
  bufferStart_ = position_;
  while (buffer_.size() < wanted && bufferStart_ + buffer_.size() < size_) {
    const std::uint64_t from = bufferStart_ + buffer_.size();
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max(wanted - buffer_.size(), kChunk), size_ - from));
    const std::size_t old = buffer_.size();
    buffer_.resize(old + want);
    const long long got = readAt(file_, buffer_.data() + old, want, from);
    // Zero bytes before size_ means the file is shorter than the reader was told, which counts as
    // a failed read.
    if (got <= 0) {
      buffer_.resize(old);
      failed_ = true;
      return false;
    }
    buffer_.resize(old + static_cast<std::size_t>(got));
  }
  return true;
}

// Judges the bytes at position_ without moving it, and fills record only when the result is whole.
// It asks for more only while the file has more to give.
RecordReader::Parse RecordReader::parse(Record& record, std::uint64_t& size,
                                        std::string& reason) const {
  const std::string_view held =
      std::string_view(buffer_).substr(static_cast<std::size_t>(position_ - bufferStart_));
  const bool atEnd = position_ + held.size() >= size_;
  // A header has at most 51 bytes including its newline, so damaged data is not searched further
  // than that.
  const std::size_t newline = held.substr(0, kMaxHeader).find('\n');
  if (newline == std::string_view::npos) {
    if (held.size() < kMaxHeader && !atEnd) return Parse::need_more;
    reason =
        atEnd && held.size() < kMaxHeader ? "a record cut short in its header" : "no record header";
    return Parse::damaged;
  }
  const std::string_view header = held.substr(0, newline);
  const std::size_t space = header.find(' ');
  const std::size_t second = space == std::string_view::npos ? space : header.find(' ', space + 1);
  std::uint64_t seq = 0;
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  const std::string_view sizeText =
      header.substr(space == std::string_view::npos ? header.size() : space + 1,
                    second == std::string_view::npos ? std::string_view::npos : second - space - 1);
  // The older format has exactly one space and no checksum; the current one needs both spaces and
  // eight digits after the second.
  const bool form =
      space != std::string_view::npos && readNumber(header.substr(0, space), false, seq) &&
      readNumber(sizeText, false, length) &&
      (legacy_ ? second == std::string_view::npos
               : second != std::string_view::npos && readCrc(header.substr(second + 1), crc));
  if (!form) {
    reason = "a record header that is not in the store's form";
    return Parse::damaged;
  }
  if (seq == 0 || seq > kMaxSeqNum) {
    reason = "a record's sequence number is not one from 1 to 2^63-1";
    return Parse::damaged;
  }
  // Checked before the length is used, so a damaged size cannot overflow total or make the reader
  // load the rest of the file.
  if (length > kMaxWireSize) {
    reason = "a record longer than any message";
    return Parse::damaged;
  }
  // Header, newline, message, newline: for "7 5 " with its checksum the newline is at 12, and the
  // total is 12 + 1 + 5 + 1 = 19.
  const std::uint64_t total = newline + 1 + length + 1;
  if (held.size() < total) {
    if (!atEnd) return Parse::need_more;
    reason = "a record cut short";
    return Parse::damaged;
  }
  const std::string_view wire = held.substr(newline + 1, static_cast<std::size_t>(length));
  if (held[static_cast<std::size_t>(total - 1)] != '\n') {
    reason = "a record not ended where its size says";
    return Parse::damaged;
  }
  if (!legacy_ && crc32c(crc32c(0, header.substr(0, second + 1)), wire) != crc) {
    reason = "a record that does not match its checksum";
    return Parse::damaged;
  }
  record.offset = position_;
  record.seq = seq;
  record.wire = wire;
  size = total;
  return Parse::whole;
}

// After a record the position is just past it. After damage it is at the next whole record, which
// the following call returns, or at the end of the file.
RecordReader::Step RecordReader::next(Record& record, Damage& damage) {
  if (position_ >= size_ || failed_) return Step::end;
  std::uint64_t size = 0;
  std::string reason;
  for (std::size_t wanted = kMaxHeader;;) {
    if (!fill(wanted)) return Step::end;
    const Parse p = parse(record, size, reason);
    if (p == Parse::whole) {
      position_ += size;
      return Step::record;
    }
    if (p == Parse::damaged) break;
    // More bytes: the header first, then the whole record it announces.
    const std::size_t held = buffer_.size() - static_cast<std::size_t>(position_ - bufferStart_);
    // Doubling keeps the number of repeated parses small for a long message, where adding a fixed
    // step would parse it many times.
    wanted = held < kMaxHeader ? kMaxHeader : held * 2;
  }
  damage.offset = position_;
  damage.reason = reason;
  // The next whole record may start at any byte that can begin one: try each in turn.
  for (;;) {
    // Moves off the byte that just failed; parsing there again would find the same damage.
    ++position_;
    if (position_ >= size_) {
      position_ = size_;
      break;
    }
    if (!fill(1)) return Step::end;
    const char first = buffer_[static_cast<std::size_t>(position_ - bufferStart_)];
    // Sequence numbers are written without leading zeros and are not 0, so a record can begin with
    // 1 to 9 only. This skips most bytes without a parse.
    if (first < '1' || first > '9') continue;
    Parse p = Parse::need_more;
    // A digit inside a message can look like a header that announces more bytes, so each candidate
    // is read far enough to be accepted or refused.
    for (std::size_t wanted = kMaxHeader; p == Parse::need_more;) {
      if (!fill(wanted)) return Step::end;
      std::string ignored;
      p = parse(record, size, ignored);
      const std::size_t held = buffer_.size() - static_cast<std::size_t>(position_ - bufferStart_);
      wanted = held < kMaxHeader ? kMaxHeader : held * 2;
    }
    if (p == Parse::whole) break;
  }
  // The damaged stretch runs from offset up to, but not including, end.
  damage.end = position_;
  return Step::damaged;
}

}  // namespace orvo::fix::transport::store_file
