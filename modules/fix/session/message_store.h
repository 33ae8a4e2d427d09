// The store of a FIX session: its two sequence numbers and the application messages it sent, so
// that it can serve resend requests and resume after a restart.
//
// MemoryStore keeps both for the life of the object, the messages in a bounded window: the last
// kWindowMessages messages or kWindowBytes bytes of them, whichever is smaller. A resend asked for
// messages older than that is answered with a gap fill (the session treats a message it no
// longer has so).
//
// FileStore keeps them in two files under a directory, named after the session
// (Settings::fileStem): <stem>.seqnums, the next sequence numbers to send and to receive and
// the first message not yet written to a connection, rewritten in place, and <stem>.body, every
// stored message appended as a record that carries its own checksum (store_file_format.h). Every
// change is written to the file (write(2)) before the call returns, so that a crash of the process
// loses nothing; sync() flushes the files to the disk (fdatasync), after which a crash of the
// machine loses nothing either.
//
// Opening checks both files whole: a damaged store (any byte changed, a record cut short, a file
// missing or empty beside the other, a number out of range or a message stored above the next
// outgoing number) is refused with an error naming the file and the byte, and left as it is;
// the operator's `orvo-fix store check|repair DIR` tells what is wrong and keeps what is whole.
// A store written in the format before this one is converted when opened, if it is whole.
//
// Memory: FileStore keeps one mark per 64 messages (16 bytes), and reads a resend's messages
// from the file; MemoryStore keeps its window.
//
// Ownership: a store owns its files and closes them when destroyed.
// Threads: one thread at a time (the session serialises its calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store_file_format.h"

namespace orvo::fix::transport {

class MessageStore {
 public:
  struct Stored {
    std::uint64_t seq;
    std::string wire;
  };

  MessageStore() = default;
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;
  virtual ~MessageStore() = default;

  virtual std::uint64_t nextSenderSeq() const = 0;
  virtual std::uint64_t nextTargetSeq() const = 0;
  virtual void setNextSenderSeq(std::uint64_t seq) = 0;
  virtual void setNextTargetSeq(std::uint64_t seq) = 0;
  // Keeps the wire form of the message sent with sequence number seq.
  virtual void save(std::uint64_t seq, std::string_view wire) = 0;
  // The stored messages with first <= seq <= last, in order.
  virtual std::vector<Stored> load(std::uint64_t first, std::uint64_t last) const = 0;
  // The first stored message not known to have been written to a connection, 0 when there is
  // none: what a reset on logon must send again as new. Kept with the numbers.
  virtual std::uint64_t unsentFrom() const = 0;
  virtual void setUnsentFrom(std::uint64_t seq) = 0;
  // Both at once (one write for the file store).
  virtual void setNextSenderSeqAndUnsent(std::uint64_t seq, std::uint64_t unsentFrom) {
    setUnsentFrom(unsentFrom);
    setNextSenderSeq(seq);
  }
  // Whether the store keeps its last `messages` messages of `bytes` bytes in all, so that none of
  // them is dropped before it is sent (the file store keeps every one).
  virtual bool keeps(std::size_t messages, std::size_t bytes) const = 0;
  // Both numbers back to 1, every message dropped, none unsent.
  virtual void reset() = 0;
  // What restartKeeping() kept.
  struct Kept {
    std::size_t messages = 0;
    std::size_t bytes = 0;
  };
  // As reset(), but the messages stored from `from` on (none when 0) stay, in order, renumbered
  // 2, 3, ... (1 is the Logon's), all unsent, and the next outgoing number follows them: a reset
  // on logon keeps what was never sent without holding it in memory.
  virtual Kept restartKeeping(std::uint64_t from) = 0;
  // Makes what was written durable. Throws CommunicationException* when the disk refuses.
  virtual void sync() = 0;
};

class MemoryStore : public MessageStore {
 public:
  static constexpr std::size_t kWindowMessages = 100000;
  static constexpr std::size_t kWindowBytes = 64 * 1024 * 1024;

  explicit MemoryStore(std::size_t windowMessages = kWindowMessages,
                       std::size_t windowBytes = kWindowBytes)
      : windowMessages_(windowMessages), windowBytes_(windowBytes) {}

  std::uint64_t nextSenderSeq() const override { return nextSender_; }
  std::uint64_t nextTargetSeq() const override { return nextTarget_; }
  void setNextSenderSeq(std::uint64_t seq) override { nextSender_ = seq; }
  void setNextTargetSeq(std::uint64_t seq) override { nextTarget_ = seq; }
  std::uint64_t unsentFrom() const override { return unsentFrom_; }
  void setUnsentFrom(std::uint64_t seq) override { unsentFrom_ = seq; }
  bool keeps(std::size_t messages, std::size_t bytes) const override {
    return messages <= windowMessages_ && bytes <= windowBytes_;
  }
  // Keeps the message, dropping the oldest ones beyond the window.
  void save(std::uint64_t seq, std::string_view wire) override;
  std::vector<Stored> load(std::uint64_t first, std::uint64_t last) const override;
  void reset() override;
  Kept restartKeeping(std::uint64_t from) override;
  void sync() override {}

 private:
  std::size_t windowMessages_;
  std::size_t windowBytes_;
  std::uint64_t nextSender_ = 1;
  std::uint64_t nextTarget_ = 1;
  std::uint64_t unsentFrom_ = 0;
  std::map<std::uint64_t, std::string> messages_;
  std::size_t bytes_ = 0;
};

class FileStore : public MessageStore {
 public:
  // Opens the files of stem under directory; when neither is there, creates them (and the
  // directory). Throws CommunicationException* naming the file that cannot be opened or read,
  // or that is damaged, with the byte where the damage starts.
  FileStore(const std::string& directory, const std::string& stem);

  std::uint64_t nextSenderSeq() const override { return nextSender_; }
  std::uint64_t nextTargetSeq() const override { return nextTarget_; }
  // Throws CommunicationException* for a number out of range (0, or above 2^63-1).
  void setNextSenderSeq(std::uint64_t seq) override;
  void setNextTargetSeq(std::uint64_t seq) override;
  std::uint64_t unsentFrom() const override { return unsentFrom_; }
  void setUnsentFrom(std::uint64_t seq) override;
  void setNextSenderSeqAndUnsent(std::uint64_t seq, std::uint64_t unsentFrom) override;
  bool keeps(std::size_t /*messages*/, std::size_t /*bytes*/) const override { return true; }
  void save(std::uint64_t seq, std::string_view wire) override;
  // Throws CommunicationException* when the file cannot be read or was damaged meanwhile.
  std::vector<Stored> load(std::uint64_t first, std::uint64_t last) const override;
  void reset() override;
  // Writes the kept messages to a new body file and the new numbers to a new sequence-number
  // file, then puts both in place; opening finishes a restart that a crash interrupted, so that
  // what was unsent stays recoverable at every point.
  Kept restartKeeping(std::uint64_t from) override;
  void sync() override;

 private:
  // The first of each run of kMarkEvery records: where to start reading for a number.
  struct Mark {
    std::uint64_t seq;
    std::uint64_t offset;
  };
  static constexpr std::uint64_t kMarkEvery = 64;

  void open(const std::string& directory, const std::string& stem, bool converted);
  // Puts the new files of an interrupted restartKeeping() in place, or drops them when the body
  // was not complete.
  static void finishRestart(const std::string& numbersPath, const std::string& bodyPath);
  void mark(std::uint64_t seq, std::uint64_t offset);
  void writeNumbers();
  [[noreturn]] void fail(const std::string& what, const std::string& path) const;

  std::string numbersPath_;
  std::string bodyPath_;
  store_file::OwnedFile numbersFile_;
  store_file::OwnedFile bodyFile_;
  std::uint64_t bodySize_ = 0;
  std::uint64_t nextSender_ = 1;
  std::uint64_t nextTarget_ = 1;
  std::uint64_t unsentFrom_ = 0;
  std::vector<Mark> marks_;
  std::uint64_t records_ = 0;
  std::uint64_t lastSeq_ = 0;
  bool ordered_ = true;  // numbers stored never went down, so the marks are sorted
};

// A FileStore under directory, or a MemoryStore when directory is empty.
std::unique_ptr<MessageStore> openStore(const std::string& directory, const std::string& stem);

}  // namespace orvo::fix::transport
