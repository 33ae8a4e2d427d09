// The on-disk form of a FIX session's store (see FileStore), apart from the store so that the
// operator's tool reads it the same way:
//
//   <stem>.body     "orvo-fix-store 2\n", then every stored message as a record:
//                   "<seq> <size> <crc>\n<size wire bytes>\n"
//   <stem>.seqnums  "<next out> <next in> <unsent> <crc>\n", each number 20 digits wide,
//                   rewritten in place; <unsent> is the first stored message not known to have
//                   been written to a connection, 0 when there is none
//
// <crc> is eight hex digits of the CRC-32C of "<seq> <size> " and the wire bytes (of
// "<next out> <next in> <unsent> " for the numbers), so that any byte changed, lost or added is
// found. The numbers written without <unsent> are read as having none. The format before these
// (no first line, no <crc>) is still read, to be converted.
//
// Threads: the functions are pure or work on the descriptor they are given; a RecordReader is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvo::fix::transport::store_file {

inline constexpr std::string_view kBodyMagic = "orvo-fix-store 2\n";
// The largest sequence number a store takes (a signed 64-bit number: what every peer reads).
inline constexpr std::uint64_t kMaxSeqNum = 0x7fffffffffffffffULL;
// A record longer than this is taken for damage (a message is far smaller).
inline constexpr std::uint64_t kMaxWireSize = 16ULL << 20;

std::uint32_t crc32c(std::uint32_t crc, std::string_view bytes) noexcept;

// The record of the message seq, header and bytes, appended to out.
void appendRecord(std::uint64_t seq, std::string_view wire, std::string& out);
// The whole text of the sequence-number file.
std::string numbersText(std::uint64_t nextOut, std::uint64_t nextIn, std::uint64_t unsentFrom = 0);

struct Numbers {
  std::uint64_t nextOut = 1;
  std::uint64_t nextIn = 1;
  std::uint64_t unsentFrom = 0;  // 0: every stored message was written
};
// Reads the sequence-number file's text (this format or those before). False with the reason
// and the offset of the fault when it is damaged, a number is out of range or the unsent mark
// lies above the next outgoing number.
bool parseNumbers(std::string_view text, Numbers& numbers, std::string& reason,
                  std::size_t& offset);

// Plain descriptor I/O, the same on POSIX and Windows. openFile creates the file only when asked.
int openFile(const std::string& path, bool create);
bool writeAt(int file, const char* data, std::size_t size, std::uint64_t offset);
long long readAt(int file, char* data, std::size_t size, std::uint64_t offset);
bool truncateFile(int file, std::uint64_t size);
bool syncFile(int file);
void closeFile(int file);
long long fileSize(int file);

// An open descriptor of a store file, closed when the owner goes (also on a path that throws).
// Empty (false) when the file could not be opened; errno then tells why.
class OwnedFile {
 public:
  OwnedFile() = default;
  OwnedFile(const std::string& path, bool create) : file_(openFile(path, create)) {}
  OwnedFile(OwnedFile&& other) noexcept : file_(other.file_) { other.file_ = -1; }
  OwnedFile& operator=(OwnedFile&& other) noexcept {
    if (this != &other) {
      reset();
      file_ = other.file_;
      other.file_ = -1;
    }
    return *this;
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  ~OwnedFile() { reset(); }

  int get() const noexcept { return file_; }
  explicit operator bool() const noexcept { return file_ >= 0; }
  void reset() noexcept {
    if (file_ >= 0) closeFile(file_);
    file_ = -1;
  }

 private:
  int file_ = -1;
};

// Walks the records of a body file from an offset, reading it in pieces (memory stays bounded
// by the largest record). After a damaged record it goes on with the next record that proves
// whole, so that a check can list every damaged stretch.
class RecordReader {
 public:
  struct Record {
    std::uint64_t offset = 0;  // where the record's header starts
    std::uint64_t seq = 0;
    std::string_view wire;  // valid until the next call of next()
  };
  struct Damage {
    std::uint64_t offset = 0;  // first byte of the stretch that is no whole record
    std::uint64_t end = 0;     // where the next whole record starts, or the file's end
    std::string reason;
  };
  enum class Step { record, damaged, end };

  // legacy reads the format before this one (records without <crc>).
  RecordReader(int file, std::uint64_t size, std::uint64_t from, bool legacy);

  Step next(Record& record, Damage& damage);
  // Where the next record starts (after end: the file's size).
  std::uint64_t offset() const noexcept { return position_; }
  // A read of the file failed (next() then gives end); errno tells why.
  bool failed() const noexcept { return failed_; }

 private:
  enum class Parse { whole, need_more, damaged };
  Parse parse(Record& record, std::uint64_t& size, std::string& reason) const;
  bool fill(std::size_t wanted);

  int file_;
  std::uint64_t size_;
  bool legacy_;
  bool failed_ = false;
  std::uint64_t position_;     // file offset of the next record
  std::uint64_t bufferStart_;  // file offset of buffer_[0]
  std::string buffer_;
};

}  // namespace orvo::fix::transport::store_file
