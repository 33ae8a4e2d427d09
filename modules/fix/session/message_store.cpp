#include "message_store.h"

#include <orvo/orvo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "store_check.h"
#include "store_file_format.h"

namespace orvo::fix::transport {

using store_file::RecordReader;

void MemoryStore::save(std::uint64_t seq, std::string_view wire) {
  std::string& kept = messages_[seq];
  bytes_ = bytes_ - kept.size() + wire.size();
  kept.assign(wire.data(), wire.size());
  while (!messages_.empty() && (messages_.size() > windowMessages_ || bytes_ > windowBytes_)) {
    bytes_ -= messages_.begin()->second.size();
    messages_.erase(messages_.begin());
  }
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
  unsentFrom_ = 0;
  messages_.clear();
  bytes_ = 0;
}

MessageStore::Kept MemoryStore::restartKeeping(std::uint64_t from) {
  std::map<std::uint64_t, std::string> kept;
  Kept counts;
  std::uint64_t seq = 2;
  if (from != 0) {
    for (auto it = messages_.lower_bound(from); it != messages_.end(); ++it) {
      counts.bytes += it->second.size();
      kept.emplace_hint(kept.end(), seq++, std::move(it->second));
    }
  }
  counts.messages = kept.size();
  reset();
  messages_ = std::move(kept);
  bytes_ = counts.bytes;
  if (counts.messages != 0) {
    nextSender_ = seq;
    unsentFrom_ = 2;
  }
  return counts;
}

// ---------------------------------------------------------------- FileStore

namespace {

std::string restartPath(const std::string& path) {
  return path + ".new";
}

}  // namespace

FileStore::FileStore(const std::string& directory, const std::string& stem) {
  open(directory, stem, false);
}

void FileStore::open(const std::string& directory, const std::string& stem, bool converted) {
  const StorePaths paths = StorePaths::of(directory, stem);
  numbersPath_ = paths.numbers;
  bodyPath_ = paths.body;
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) fail("cannot create the store directory", directory);
  finishRestart(numbersPath_, bodyPath_);

  StoreInspection found = inspectStore(
      paths, true, [this](const RecordReader::Record& record) { mark(record.seq, record.offset); });
  if (!found.whole()) {
    const StoreFault& fault = found.faults.front();
    throw new CommunicationException(
        ("the store is damaged: " + fault.text() + "; it is left as it is (orvo-fix store check " +
         directory + " tells more, orvo-fix store repair " + directory + " keeps what is whole)")
            .c_str(),
        -1);
  }
  if (found.legacy && !converted) {
    marks_.clear();
    records_ = 0;
    lastSeq_ = 0;
    ordered_ = true;
    repairStore(paths, StoreRepair{});
    open(directory, stem, true);
    return;
  }
  const bool created = !found.numbersFound;
  numbersFile_ = store_file::OwnedFile(numbersPath_, created);
  if (!numbersFile_) fail("cannot open the store file", numbersPath_);
  bodyFile_ = store_file::OwnedFile(bodyPath_, created);
  if (!bodyFile_) fail("cannot open the store file", bodyPath_);
  if (created) {
    const std::string_view magic = store_file::kBodyMagic;
    if (!store_file::writeAt(bodyFile_.get(), magic.data(), magic.size(), 0))
      fail("cannot write the store file", bodyPath_);
    bodySize_ = magic.size();
    writeNumbers();
  } else {
    bodySize_ = found.bodySize;
    nextSender_ = found.numbers->nextOut;
    nextTarget_ = found.numbers->nextIn;
    unsentFrom_ = found.numbers->unsentFrom;
  }
}

void FileStore::mark(std::uint64_t seq, std::uint64_t offset) {
  if (seq < lastSeq_) ordered_ = false;
  if (records_ % kMarkEvery == 0) marks_.push_back(Mark{seq, offset});
  ++records_;
  lastSeq_ = std::max(lastSeq_, seq);
}

void FileStore::writeNumbers() {
  const std::string text = store_file::numbersText(nextSender_, nextTarget_, unsentFrom_);
  if (!store_file::writeAt(numbersFile_.get(), text.data(), text.size(), 0)) {
    fail("cannot write the store file", numbersPath_);
  }
}

void FileStore::setNextSenderSeq(std::uint64_t seq) {
  if (seq == 0 || seq > store_file::kMaxSeqNum) {
    throw new CommunicationException("the next outgoing sequence number is out of range", -1);
  }
  nextSender_ = seq;
  writeNumbers();
}

void FileStore::setNextTargetSeq(std::uint64_t seq) {
  if (seq == 0 || seq > store_file::kMaxSeqNum) {
    throw new CommunicationException("the next incoming sequence number is out of range", -1);
  }
  nextTarget_ = seq;
  writeNumbers();
}

void FileStore::setNextSenderSeqAndUnsent(std::uint64_t seq, std::uint64_t unsentFrom) {
  if (seq == 0 || seq > store_file::kMaxSeqNum || unsentFrom > seq) {
    throw new CommunicationException("the next outgoing sequence number is out of range", -1);
  }
  nextSender_ = seq;
  unsentFrom_ = unsentFrom;
  writeNumbers();
}

void FileStore::setUnsentFrom(std::uint64_t seq) {
  if (seq == unsentFrom_) return;
  unsentFrom_ = seq;
  writeNumbers();
}

void FileStore::save(std::uint64_t seq, std::string_view wire) {
  std::string record;
  store_file::appendRecord(seq, wire, record);
  if (!store_file::writeAt(bodyFile_.get(), record.data(), record.size(), bodySize_)) {
    fail("cannot write the store file", bodyPath_);
  }
  mark(seq, bodySize_);
  bodySize_ += record.size();
}

std::vector<MessageStore::Stored> FileStore::load(std::uint64_t first, std::uint64_t last) const {
  std::vector<Stored> found;
  if (first > last || records_ == 0) return found;
  // Numbers stored in order: from the last mark below first. Otherwise the whole file, the
  // latest record of a number winning.
  std::uint64_t from = store_file::kBodyMagic.size();
  if (ordered_) {
    const auto after =
        std::lower_bound(marks_.begin(), marks_.end(), first,
                         [](const Mark& m, std::uint64_t seq) { return m.seq < seq; });
    if (after != marks_.begin()) from = std::prev(after)->offset;
  }
  RecordReader reader(bodyFile_.get(), bodySize_, from, false);
  RecordReader::Record record;
  RecordReader::Damage damage;
  for (;;) {
    const RecordReader::Step step = reader.next(record, damage);
    if (step == RecordReader::Step::end) break;
    if (step == RecordReader::Step::damaged) {
      throw new CommunicationException(
          ("the store was damaged while open: " +
           StoreFault{bodyPath_, damage.offset, damage.end, damage.reason}.text())
              .c_str(),
          -1);
    }
    if (ordered_ && record.seq > last) break;
    if (record.seq < first || record.seq > last) continue;
    auto at = std::lower_bound(found.begin(), found.end(), record.seq,
                               [](const Stored& s, std::uint64_t seq) { return s.seq < seq; });
    if (at != found.end() && at->seq == record.seq) {
      at->wire.assign(record.wire.data(), record.wire.size());
    } else {
      found.insert(at, Stored{record.seq, std::string(record.wire)});
    }
  }
  if (reader.failed()) fail("cannot read the store file", bodyPath_);
  return found;
}

void FileStore::reset() {
  if (!store_file::truncateFile(bodyFile_.get(), store_file::kBodyMagic.size()))
    fail("cannot reset the store file", bodyPath_);
  bodySize_ = store_file::kBodyMagic.size();
  marks_.clear();
  records_ = 0;
  lastSeq_ = 0;
  ordered_ = true;
  nextSender_ = 1;
  nextTarget_ = 1;
  unsentFrom_ = 0;
  writeNumbers();
}

void FileStore::finishRestart(const std::string& numbersPath, const std::string& bodyPath) {
  // The new body is renamed first: while it is there, the old files are whole and stand.
  std::error_code error;
  const std::string body = restartPath(bodyPath);
  const std::string numbers = restartPath(numbersPath);
  if (std::filesystem::exists(body, error)) {
    std::filesystem::remove(body, error);
    std::filesystem::remove(numbers, error);
  } else if (std::filesystem::exists(numbers, error)) {
    std::filesystem::rename(numbers, numbersPath, error);
    if (error) {
      throw new CommunicationException(
          ("cannot put the store file " + numbers + " in place: " + error.message()).c_str(), -1);
    }
  }
}

MessageStore::Kept FileStore::restartKeeping(std::uint64_t from) {
  if (from == 0 || from >= nextSender_) {
    reset();
    return Kept{};
  }
  const std::string bodyNew = restartPath(bodyPath_);
  const std::string numbersNew = restartPath(numbersPath_);
  std::error_code error;
  std::filesystem::remove(bodyNew, error);
  std::filesystem::remove(numbersNew, error);
  Kept kept;
  std::vector<Mark> marks;
  std::uint64_t size = 0;
  std::uint64_t seq = 2;
  {
    const store_file::OwnedFile out(bodyNew, true);
    if (!out) fail("cannot create the store file", bodyNew);
    const std::string_view magic = store_file::kBodyMagic;
    if (!store_file::writeAt(out.get(), magic.data(), magic.size(), 0))
      fail("cannot write the store file", bodyNew);
    size = magic.size();
    // A few hundred numbers at a time: memory stays bounded however many are kept.
    constexpr std::uint64_t kChunk = 256;
    std::string record;
    for (std::uint64_t at = from; at < nextSender_; at += kChunk) {
      for (const Stored& stored : load(at, std::min(nextSender_ - 1, at + kChunk - 1))) {
        record.clear();
        store_file::appendRecord(seq, stored.wire, record);
        if (!store_file::writeAt(out.get(), record.data(), record.size(), size))
          fail("cannot write the store file", bodyNew);
        if (kept.messages % kMarkEvery == 0) marks.push_back(Mark{seq, size});
        size += record.size();
        ++seq;
        ++kept.messages;
        kept.bytes += stored.wire.size();
      }
    }
    const std::string text = store_file::numbersText(seq, 1, kept.messages != 0 ? 2 : 0);
    const store_file::OwnedFile numbers(numbersNew, true);
    if (!numbers || !store_file::writeAt(numbers.get(), text.data(), text.size(), 0))
      fail("cannot write the store file", numbersNew);
  }
  // Closed first: a file open elsewhere cannot be replaced on every system.
  bodyFile_.reset();
  numbersFile_.reset();
  std::filesystem::rename(bodyNew, bodyPath_, error);
  if (!error) std::filesystem::rename(numbersNew, numbersPath_, error);
  if (error) {
    throw new CommunicationException(
        ("cannot put the new store files in place in " + bodyPath_ + ": " + error.message())
            .c_str(),
        -1);
  }
  bodyFile_ = store_file::OwnedFile(bodyPath_, false);
  numbersFile_ = store_file::OwnedFile(numbersPath_, false);
  if (!bodyFile_) fail("cannot open the store file", bodyPath_);
  if (!numbersFile_) fail("cannot open the store file", numbersPath_);
  bodySize_ = size;
  marks_ = std::move(marks);
  records_ = kept.messages;
  lastSeq_ = seq - 1;
  ordered_ = true;
  nextSender_ = seq;
  nextTarget_ = 1;
  unsentFrom_ = kept.messages != 0 ? 2 : 0;
  return kept;
}

void FileStore::sync() {
  if (!store_file::syncFile(bodyFile_.get()))
    fail("cannot flush the store file to disk", bodyPath_);
  if (!store_file::syncFile(numbersFile_.get()))
    fail("cannot flush the store file to disk", numbersPath_);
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
