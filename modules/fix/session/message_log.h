// MessageLog: one line per FIX message in and out of a session, for people reading what went
// over the wire. Each line is "<UTC time with microseconds> <direction> <message>", the direction
// ">" for sent and "<" for received, SOH shown as "|", and the values of Password 554 and
// NewPassword 925 and RawData 96 (the logon PIN) written as "***". With a codec for names, each
// line is followed by the message's named form (orvo/fix/named_form.h), indented, masked alike.
//
// Ownership: the log owns its file (<directory>/<stem>.messages.log, appended to).
// Threads: one thread at a time.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace orvo::fix::transport {

class FixCodec;

class MessageLog {
 public:
  // Opens (creating the directory when needed) the log of stem. Throws CommunicationException*
  // naming the file when it cannot be opened.
  // names: the codec whose dictionaries name the fields, or null for none; it must outlive the
  // log.
  MessageLog(const std::string& directory, const std::string& stem,
             const FixCodec* names = nullptr);
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;
  ~MessageLog() = default;

  void sent(std::string_view wire) { write('>', wire); }
  void received(std::string_view wire) { write('<', wire); }
  // Hands the buffered lines to the system.
  void flush();

  // The line text of wire: SOH as "|", passwords masked.
  static std::string render(std::string_view wire);

 private:
  void write(char direction, std::string_view wire);

  struct Closer {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  const FixCodec* names_ = nullptr;
  std::string line_;
  std::string named_;
};

}  // namespace orvo::fix::transport
