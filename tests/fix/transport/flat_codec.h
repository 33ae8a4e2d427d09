// A stand-in wire codec for the session layer's tests: flat tag=value messages (no repeating
// groups), BodyLength and CheckSum computed and checked. It keeps those tests about the session
// protocol alone; the real codec meets the layer in the tests against QuickFIX.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "session/session_layer.h"

namespace orvo::fix::transport::test {

// Sums every byte, including the separator that ends the last field, and appends the sum modulo
// 256 as three digits: a sum of 1029 gives 10=005. decode() calls it too, so both directions share
// one rule.
inline std::string withChecksum(std::string message) {
  unsigned sum = 0;
  for (const char c : message) sum += static_cast<unsigned char>(c);
  char trailer[16];
  std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
  return message + trailer;
}

// "8=...|9=n|" + body + "10=ccc|", for hand-made frames.
inline std::string frame(const std::string& body, const std::string& beginString = "FIX.4.4") {
  // The literal is split because a hex escape takes every hex digit after it, so the 9 would
  // become part of the escape.
  return withChecksum("8=" + beginString +
                      "\x01"
                      "9=" +
                      std::to_string(body.size()) + "\x01" + body);
}

class FlatCodec : public WireCodec {
 public:
  orvo::fix::Result encode(const UniversalMessage& message, std::string& out) override {
    const char* type = message.getMsgType();
    if (type == nullptr) return failure(orvo::fix::Error::missing_msg_type);
    std::string body = std::string("35=") + type + "\x01";
    for (const IField* f = message.getFirst(); f != nullptr; f = message.getNext()) {
      const std::string name = f->getName();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      // These are written by the line above and by frame(); copying them from the message would
      // put them on the wire twice.
      if (name == "8" || name == "9" || name == "10" || name == "35") continue;
      std::string value;
      // Binary values are copied by length, so a zero byte does not end them.
      if (f->getDataType() == IField::TYPE_BINARY) {
        int size = 0;
        const void* data = f->getValueBinary(size);
        value.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
      } else {
        value = f->getValueString() != nullptr ? f->getValueString() : "";
      }
      body += name + "=" + value + "\x01";
    }
    // Appends, so earlier content of out stays; a failed encode leaves it untouched.
    out += frame(body);
    return {};
  }

  orvo::fix::Result decode(std::string_view wire, UniversalMessage& out) override {
    out = UniversalMessage();
    const std::size_t trailer = wire.rfind(
        "\x01"
        "10=");
    // Rebuilds the trailer from everything up to and including the separator before 10= and
    // compares the whole input, so a wrong digit or bytes after the trailer are refused as well.
    if (wire.substr(0, 2) != "8=" || trailer == std::string_view::npos ||
        withChecksum(std::string(wire.substr(0, trailer + 1))) != wire) {
      return failure(orvo::fix::Error::bad_checksum);
    }
    std::size_t at = 0;
    // The bound stops just before 10=, and the last field's separator lies inside it, so find()
    // always succeeds here.
    while (at < trailer + 1) {
      const std::size_t end = wire.find('\x01', at);
      const std::string_view item = wire.substr(at, end - at);
      const std::size_t equals = item.find('=');
      // An empty tag is refused, but an empty value passes.
      if (equals == std::string_view::npos || equals == 0) {
        return failure(orvo::fix::Error::missing_equals);
      }
      const std::string tag(item.substr(0, equals));
      const std::string value(item.substr(equals + 1));
      // The type is held apart from the fields, and 9 is dropped since encode() computes it
      // afresh.
      if (tag == "35") {
        out.setMsgType(value.c_str());
      } else if (tag != "9") {
        out.setValue(tag.c_str(), value.c_str());
      }
      at = end + 1;
    }
    if (out.getMsgType() == nullptr) return failure(orvo::fix::Error::missing_msg_type);
    return {};
  }

 private:
  static orvo::fix::Result failure(orvo::fix::Error error) {
    orvo::fix::Result result;
    result.error = error;
    return result;
  }
};

}  // namespace orvo::fix::transport::test
