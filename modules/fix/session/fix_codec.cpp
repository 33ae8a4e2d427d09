#include "fix_codec.h"

#include <string>

namespace orvo::fix::transport {
namespace {

// The MsgType of a framed message (35 comes third), or "" when it has none there.
std::string msgType(std::string_view wire) {
  const std::size_t at = wire.find(
      "\x01"
      "35=");
  const std::size_t end = at == std::string_view::npos ? at : wire.find('\x01', at + 4);
  return end == std::string_view::npos ? std::string()
                                       : std::string(wire.substr(at + 4, end - at - 4));
}

}  // namespace

FixCodec::FixCodec(const std::string& beginString)
    : FixCodec(beginString, Dictionary(), Dictionary()) {}

FixCodec::FixCodec(const std::string& beginString, const Dictionary& application,
                   const Dictionary& session, const DecodeOptions& options)
    : options_(options) {
  const Dictionary* builtin = Dictionary::builtin(beginString);
  if (builtin == nullptr) {
    throw new IllegalRequestException(
        ("the FIX codec has no dictionary for the BeginString " + beginString).c_str());
  }
  fixt_ = builtin == &Dictionary::fixt11();
  const bool given = !application.begin_string().empty();
  dictionary_ = !session.begin_string().empty() ? session
                : given && !fixt_               ? application
                                                : *builtin;
  application_ = given ? application : fixt_ ? Dictionary::fix50sp2() : *builtin;
}

const Dictionary& FixCodec::dictionaryFor(const char* msgType) const {
  const Layout* session = msgType != nullptr ? dictionary_.message(msgType) : nullptr;
  return session != nullptr && session->admin() ? dictionary_ : application_;
}

Result FixCodec::encode(const UniversalMessage& message, std::string& out) {
  return orvo::fix::encode(message, dictionaryFor(message.getValueString("35")), out);
}

Result FixCodec::decode(std::string_view wire, UniversalMessage& out) {
  // A FIXT.1.1 message's type picks its dictionary; the others' is the one of their version.
  return orvo::fix::decode(wire, dictionaryOf(wire), options_, out);
}

const Dictionary& FixCodec::dictionaryOf(std::string_view wire) const {
  return fixt_ ? dictionaryFor(msgType(wire).c_str()) : application_;
}

}  // namespace orvo::fix::transport
