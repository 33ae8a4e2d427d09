// FixCodec: the session layer's wire form through the FIX codec library (orvo::fix), with the
// built-in dictionary of the session's BeginString; over FIXT.1.1, the session dictionary for
// session messages and FIX 5.0 SP2's for the others.
#pragma once

#include <string>
#include <string_view>

#include <orvo/fix/codec.h>

#include "session_layer.h"

namespace orvo::fix::transport {

class FixCodec final : public WireCodec {
 public:
  // Throws IllegalRequestException* for a BeginString the codec has no dictionary for.
  explicit FixCodec(const std::string& beginString);
  // With a venue's dictionaries, where given: application for the application messages (and
  // for every message but over FIXT.1.1), session for FIXT.1.1's session messages; an empty
  // dictionary stands for the built-in. Received messages are read with options.
  FixCodec(const std::string& beginString, const Dictionary& application, const Dictionary& session,
           const DecodeOptions& options = DecodeOptions());

  Result encode(const UniversalMessage& message, std::string& out) override;
  Result decode(std::string_view wire, UniversalMessage& out) override;

  // The dictionary that reads the framed message wire.
  const Dictionary& dictionaryOf(std::string_view wire) const;

 private:
  const Dictionary& dictionaryFor(const char* msgType) const;

  Dictionary dictionary_;  // the session messages'
  Dictionary application_;
  DecodeOptions options_;
  bool fixt_ = false;
};

}  // namespace orvo::fix::transport
