// QuickFIX as the FIX codec's peer: parsing wire text into a FIX::Message with a data
// dictionary, and serialising one with toString. Narrow, so that the C++17 benchmark never sees
// QuickFIX's C++14 headers.
#pragma once

#include <cstddef>
#include <string>

namespace orvo_bench {
namespace peers {

struct QfCodec;
// Loads a QuickFIX data dictionary file; null when QuickFIX refuses it.
QfCodec* qfCodecCreate(const std::string& dictionary_path);
void qfCodecDestroy(QfCodec* codec) noexcept;
// One FIX::Message(wire, dictionary), destroyed again; false when QuickFIX throws.
bool qfCodecDecode(const QfCodec* codec, const std::string& wire);
// The fields of the wire's message, at the top and in groups, for the check.
std::size_t qfCodecFieldCount(const QfCodec* codec, const std::string& wire);

struct QfParsed;
// A message parsed once, for encoding; null when QuickFIX throws.
QfParsed* qfCodecParse(const QfCodec* codec, const std::string& wire);
void qfCodecDestroy(QfParsed* message) noexcept;
// The wire's message parsed into message, which it replaces (Message::setString), as a program
// that keeps one message for what it reads does; false when QuickFIX throws.
bool qfCodecDecodeInto(const QfCodec* codec, QfParsed* message, const std::string& wire);
// message.toString(out); returns its size.
std::size_t qfCodecEncode(const QfParsed* message, std::string& out);

}  // namespace peers
}  // namespace orvo_bench
