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

  bool encode(const UniversalMessage& message, std::string& out, std::string& error) override;
  bool decode(std::string_view wire, UniversalMessage& out, std::string& error) override;

 private:
  const Dictionary& dictionaryFor(const char* msgType) const;

  const Dictionary* dictionary_;  // the session messages'
  const Dictionary* application_;
};

}  // namespace orvo::fix::transport
