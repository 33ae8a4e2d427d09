// FixCodec: the session layer's wire form through the FIX codec library (orvo::fix), with the
// built-in dictionary of the session's BeginString.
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
  const Dictionary* dictionary_;
};

}  // namespace orvo::fix::transport
