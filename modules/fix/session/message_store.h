// The store of a FIX session: its two sequence numbers and the application messages it sent, so
// that it can serve resend requests and resume after a restart.
//
// MemoryStore keeps both for the life of the object. FileStore keeps them in two files under a
// directory, named after the session (Settings::fileStem):
//   <stem>.seqnums  the next sequence numbers to send and to receive, rewritten in place;
//   <stem>.body     every stored message, appended as "<seq> <length>\n<wire bytes>\n".
// Every change is written to the file (write(2)) before the call returns, so that a crash of the
// process loses nothing; sync() flushes the files to the disk (fdatasync), after which a crash of
// the machine loses nothing either. A record torn by a crash while it was appended is dropped
// when the store is opened again.
//
// Ownership: a store owns its files and closes them when destroyed.
// Threads: one thread at a time (the session serialises its calls).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // Both numbers back to 1, every message dropped.
  virtual void reset() = 0;
  // Makes what was written durable. Throws CommunicationException* when the disk refuses.
  virtual void sync() = 0;
};

class MemoryStore : public MessageStore {
 public:
  std::uint64_t nextSenderSeq() const override { return nextSender_; }
  std::uint64_t nextTargetSeq() const override { return nextTarget_; }
  void setNextSenderSeq(std::uint64_t seq) override { nextSender_ = seq; }
  void setNextTargetSeq(std::uint64_t seq) override { nextTarget_ = seq; }
  void save(std::uint64_t seq, std::string_view wire) override;
  std::vector<Stored> load(std::uint64_t first, std::uint64_t last) const override;
  void reset() override;
  void sync() override {}

 private:
  std::uint64_t nextSender_ = 1;
  std::uint64_t nextTarget_ = 1;
  std::map<std::uint64_t, std::string> messages_;
};

class FileStore : public MessageStore {
 public:
  // Opens (creating when needed) the files of stem under directory, which is created too.
  // Throws CommunicationException* naming the file that cannot be opened or read.
  FileStore(const std::string& directory, const std::string& stem);
  ~FileStore() override;

  std::uint64_t nextSenderSeq() const override { return nextSender_; }
  std::uint64_t nextTargetSeq() const override { return nextTarget_; }
  void setNextSenderSeq(std::uint64_t seq) override;
  void setNextTargetSeq(std::uint64_t seq) override;
  void save(std::uint64_t seq, std::string_view wire) override;
  std::vector<Stored> load(std::uint64_t first, std::uint64_t last) const override;
  void reset() override;
  void sync() override;

 private:
  struct Location {
    std::uint64_t offset;
    std::uint32_t size;
  };
  void writeNumbers();
  void readBody();
  [[noreturn]] void fail(const std::string& what, const std::string& path) const;

  std::string numbersPath_;
  std::string bodyPath_;
  int numbersFile_ = -1;
  int bodyFile_ = -1;
  std::uint64_t bodySize_ = 0;
  std::uint64_t nextSender_ = 1;
  std::uint64_t nextTarget_ = 1;
  std::map<std::uint64_t, Location> index_;
};

// A FileStore under directory, or a MemoryStore when directory is empty.
std::unique_ptr<MessageStore> openStore(const std::string& directory, const std::string& stem);

}  // namespace orvo::fix::transport
