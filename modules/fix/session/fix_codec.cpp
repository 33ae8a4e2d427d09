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

FixCodec::FixCodec(const std::string& beginString) : dictionary_(Dictionary::builtin(beginString)) {
  if (dictionary_ == nullptr) {
    throw new IllegalRequestException(
        ("the FIX codec has no dictionary for the BeginString " + beginString).c_str());
  }
}

bool FixCodec::encode(const UniversalMessage& message, std::string& out, std::string& error) {
  const Result result = orvo::fix::encode(message, *dictionary_, out);
  if (result) return true;
  error = describe(result);
  return false;
}

bool FixCodec::decode(std::string_view wire, UniversalMessage& out, std::string& error) {
  const Result result = orvo::fix::decode(wire, *dictionary_, out);
  if (result) return true;
  error = describe(result);
  return false;
}

}  // namespace orvo::fix::transport
