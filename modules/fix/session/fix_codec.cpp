#include "fix_codec.h"

#include <string>

namespace orvo::fix::transport {
namespace {

std::string describe(const Result& result) {
  std::string text = result.reason();
  if (result.tag != 0) text += " (tag " + std::to_string(result.tag) + ")";
  if (result.offset != 0) text += " at byte " + std::to_string(result.offset);
  return text;
}

}  // namespace

FixCodec::FixCodec(const std::string& beginString)
    : dictionary_(Dictionary::builtin(beginString)), application_(dictionary_) {
  if (dictionary_ == nullptr) {
    throw new IllegalRequestException(
        ("the FIX codec has no dictionary for the BeginString " + beginString).c_str());
  }
  if (dictionary_ == &Dictionary::fixt11()) application_ = &Dictionary::fix50sp2();
}

const Dictionary& FixCodec::dictionaryFor(const char* msgType) const {
  const Layout* session = msgType != nullptr ? dictionary_->message(msgType) : nullptr;
  return session != nullptr && session->admin() ? *dictionary_ : *application_;
}

bool FixCodec::encode(const UniversalMessage& message, std::string& out, std::string& error) {
  const Result result =
      orvo::fix::encode(message, dictionaryFor(message.getValueString("35")), out);
  if (result) return true;
  error = describe(result);
  return false;
}

bool FixCodec::decode(std::string_view wire, UniversalMessage& out, std::string& error) {
  // A FIXT.1.1 message's type picks its dictionary; the others' is the one of their version.
  const Result result = application_ == dictionary_ ? orvo::fix::decode(wire, *dictionary_, out)
                                                    : orvo::fix::decode(wire, out);
  if (result) return true;
  error = describe(result);
  return false;
}

}  // namespace orvo::fix::transport
