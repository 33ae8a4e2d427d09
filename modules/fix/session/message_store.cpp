#include "message_store.h"

#include <orvo/orvo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvo::fix::transport {
namespace {

#ifdef _WIN32
int openFile(const std::string& path) {
  return ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}
bool writeAt(int file, const char* data, std::size_t size, std::uint64_t offset) {
  if (::_lseeki64(file, static_cast<long long>(offset), SEEK_SET) < 0) return false;
  return ::_write(file, data, static_cast<unsigned>(size)) == static_cast<int>(size);
}
long long readAt(int file, char* data, std::size_t size, std::uint64_t offset) {
  if (::_lseeki64(file, static_cast<long long>(offset), SEEK_SET) < 0) return -1;
  return ::_read(file, data, static_cast<unsigned>(size));
}
bool truncateFile(int file, std::uint64_t size) {
  return ::_chsize_s(file, static_cast<long long>(size)) == 0;
}
bool syncFile(int file) {
  return ::_commit(file) == 0;
}
void closeFile(int file) {
  ::_close(file);
}
#else
int openFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}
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
  return ::fdatasync(file) == 0;
}
void closeFile(int file) {
  ::close(file);
}
#endif

// Reads an unsigned decimal number at text[at..], advancing at; false when none is there.
bool readNumber(const std::string& text, std::size_t& at, std::uint64_t& value) {
  const std::size_t start = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++at;
  }
  return at > start;
}

}  // namespace

void MemoryStore::save(std::uint64_t seq, std::string_view wire) {
  messages_[seq] = std::string(wire);
}

std::vector<MessageStore::Stored> MemoryStore::load(std::uint64_t first, std::uint64_t last) const {
  std::vector<Stored> found;
  for (auto it = messages_.lower_bound(first); it != messages_.end() && it->first <= last; ++it) {
    found.push_back(Stored{it->first, it->second});
  }
  return found;
}

void MemoryStore::reset() {
  nextSender_ = 1;
  nextTarget_ = 1;
  messages_.clear();
}

FileStore::FileStore(const std::string& directory, const std::string& stem) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) fail("cannot create the store directory", directory);
  numbersPath_ = (std::filesystem::path(directory) / (stem + ".seqnums")).string();
  bodyPath_ = (std::filesystem::path(directory) / (stem + ".body")).string();
  numbersFile_ = openFile(numbersPath_);
  if (numbersFile_ < 0) fail("cannot open the store file", numbersPath_);
  bodyFile_ = openFile(bodyPath_);
  if (bodyFile_ < 0) {
    closeFile(numbersFile_);
    fail("cannot open the store file", bodyPath_);
  }
  try {
    char numbers[64] = {};
    const long long got = readAt(numbersFile_, numbers, sizeof numbers - 1, 0);
    if (got < 0) fail("cannot read the store file", numbersPath_);
    if (got > 0) {
      const std::string text(numbers, static_cast<std::size_t>(got));
      std::size_t at = 0;
      std::uint64_t sender = 0;
      std::uint64_t target = 0;
      const bool read = readNumber(text, at, sender) && at < text.size() && text[at++] == ' ' &&
                        readNumber(text, at, target);
      if (!read || sender == 0 || target == 0) fail("the store file is damaged", numbersPath_);
      nextSender_ = sender;
      nextTarget_ = target;
    }
    readBody();
  } catch (...) {
    closeFile(numbersFile_);
    closeFile(bodyFile_);
    throw;
  }
}

FileStore::~FileStore() {
  closeFile(numbersFile_);
  closeFile(bodyFile_);
}

void FileStore::readBody() {
  std::string body;
  char chunk[65536];
  for (;;) {
    const long long got = readAt(bodyFile_, chunk, sizeof chunk, body.size());
    if (got < 0) fail("cannot read the store file", bodyPath_);
    if (got == 0) break;
    body.append(chunk, static_cast<std::size_t>(got));
  }
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t cursor = at;
    std::uint64_t seq = 0;
    std::uint64_t size = 0;
    const bool header = readNumber(body, cursor, seq) && cursor < body.size() &&
                        body[cursor++] == ' ' && readNumber(body, cursor, size) &&
                        cursor < body.size() && body[cursor++] == '\n';
    // A record cut short by a crash ends the readable part; the rest is dropped below.
    if (!header || size > body.size() - cursor || body.size() - cursor - size < 1 ||
        body[cursor + size] != '\n') {
      break;
    }
    index_[seq] = Location{cursor, static_cast<std::uint32_t>(size)};
    at = cursor + size + 1;
  }
  if (at < body.size() && !truncateFile(bodyFile_, at))
    fail("cannot repair the store file", bodyPath_);
  bodySize_ = at;
}

void FileStore::writeNumbers() {
  // Fixed width, so that each rewrite covers the previous one completely.
  char numbers[48];
  const int size = std::snprintf(numbers, sizeof numbers, "%020llu %020llu\n",
                                 static_cast<unsigned long long>(nextSender_),
                                 static_cast<unsigned long long>(nextTarget_));
  if (!writeAt(numbersFile_, numbers, static_cast<std::size_t>(size), 0)) {
    fail("cannot write the store file", numbersPath_);
  }
}

void FileStore::setNextSenderSeq(std::uint64_t seq) {
  nextSender_ = seq;
  writeNumbers();
}

void FileStore::setNextTargetSeq(std::uint64_t seq) {
  nextTarget_ = seq;
  writeNumbers();
}

void FileStore::save(std::uint64_t seq, std::string_view wire) {
  std::string record = std::to_string(seq) + ' ' + std::to_string(wire.size()) + '\n';
  const std::uint64_t offset = bodySize_ + record.size();
  record.append(wire.data(), wire.size());
  record += '\n';
  if (!writeAt(bodyFile_, record.data(), record.size(), bodySize_)) {
    fail("cannot write the store file", bodyPath_);
  }
  bodySize_ += record.size();
  index_[seq] = Location{offset, static_cast<std::uint32_t>(wire.size())};
}

std::vector<MessageStore::Stored> FileStore::load(std::uint64_t first, std::uint64_t last) const {
  std::vector<Stored> found;
  for (auto it = index_.lower_bound(first); it != index_.end() && it->first <= last; ++it) {
    std::string wire(it->second.size, '\0');
    if (readAt(bodyFile_, wire.data(), wire.size(), it->second.offset) !=
        static_cast<long long>(wire.size())) {
      fail("cannot read the store file", bodyPath_);
    }
    found.push_back(Stored{it->first, std::move(wire)});
  }
  return found;
}

void FileStore::reset() {
  if (!truncateFile(bodyFile_, 0)) fail("cannot reset the store file", bodyPath_);
  bodySize_ = 0;
  index_.clear();
  nextSender_ = 1;
  nextTarget_ = 1;
  writeNumbers();
}

void FileStore::sync() {
  if (!syncFile(bodyFile_)) fail("cannot flush the store file to disk", bodyPath_);
  if (!syncFile(numbersFile_)) fail("cannot flush the store file to disk", numbersPath_);
}

void FileStore::fail(const std::string& what, const std::string& path) const {
  const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
  throw new CommunicationException((what + " " + path + reason).c_str(), -1);
}

std::unique_ptr<MessageStore> openStore(const std::string& directory, const std::string& stem) {
  if (directory.empty()) return std::make_unique<MemoryStore>();
  return std::make_unique<FileStore>(directory, stem);
}

}  // namespace orvo::fix::transport
