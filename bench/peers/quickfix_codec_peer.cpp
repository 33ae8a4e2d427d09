// QuickFIX parsing and serialising FIX messages for the codec comparison.
#include "peers/quickfix_codec_peer.h"

#include <quickfix/DataDictionary.h>
#include <quickfix/Exceptions.h>
#include <quickfix/Message.h>

namespace orvo_bench {
namespace peers {

struct QfCodec {
  FIX::DataDictionary dictionary;
};

struct QfParsed {
  FIX::Message message;
};

QfCodec* qfCodecCreate(const std::string& dictionary_path) {
  try {
    return new QfCodec{FIX::DataDictionary(dictionary_path)};
  } catch (const FIX::Exception&) {
    return nullptr;
  }
}

void qfCodecDestroy(QfCodec* codec) noexcept {
  delete codec;
}

bool qfCodecDecode(const QfCodec* codec, const std::string& wire) {
  try {
    const FIX::Message message(wire, codec->dictionary);
    return message.getHeader().isSetField(35);
  } catch (const FIX::Exception&) {
    return false;
  }
}

namespace {

std::size_t count(const FIX::FieldMap& map) {
  std::size_t n = 0;
  for (FIX::FieldMap::const_iterator it = map.begin(); it != map.end(); ++it) ++n;
  for (FIX::FieldMap::g_const_iterator g = map.g_begin(); g != map.g_end(); ++g) {
    for (const FIX::FieldMap* entry : g->second) n += count(*entry);
  }
  return n;
}

}  // namespace

std::size_t qfCodecFieldCount(const QfCodec* codec, const std::string& wire) {
  try {
    const FIX::Message message(wire, codec->dictionary);
    return count(message) + count(message.getHeader()) + count(message.getTrailer());
  } catch (const FIX::Exception&) {
    return 0;
  }
}

QfParsed* qfCodecParse(const QfCodec* codec, const std::string& wire) {
  try {
    return new QfParsed{FIX::Message(wire, codec->dictionary)};
  } catch (const FIX::Exception&) {
    return nullptr;
  }
}

void qfCodecDestroy(QfParsed* message) noexcept {
  delete message;
}

bool qfCodecDecodeInto(const QfCodec* codec, QfParsed* message, const std::string& wire) {
  try {
    message->message.setString(wire, true, &codec->dictionary, &codec->dictionary);
    return message->message.getHeader().isSetField(35);
  } catch (const FIX::Exception&) {
    return false;
  }
}

std::size_t qfCodecEncode(const QfParsed* message, std::string& out) {
  message->message.toString(out);
  return out.size();
}

}  // namespace peers
}  // namespace orvo_bench
