/// @file
/// Message digest engines: IMDEngine runs a whole digest over a block of bytes and hands back
/// the result as lower-case hexadecimal text; CMD2 computes the MD2 digest of RFC 1319
/// (16 bytes, 32 hexadecimal characters).
///
/// Ownership: engines are created with new and disposed of with destruct(), never with delete.
/// The text getDigest returns belongs to the engine and stays valid until the next getDigest,
/// assignment or destruct(). A copy owns a text of its own.
/// Threads: an engine is used by one thread at a time; separate engines may run in parallel.
///
/// Example:
/// @code
///   IMDEngine* md2 = new CMD2;
///   unsigned char data[] = {'a', 'b', 'c'};
///   std::string hex = md2->getDigest(data, sizeof data);  // "da853b0d3f88d99b30283a69e6ded6bb"
///   md2->destruct();
/// @endcode
#pragma once

#include <memory>

#include "orvo/export.h"
class ORVO_API IMDEngine {
 public:
  IMDEngine();
  IMDEngine(const IMDEngine& other);
  /// Gives up the current digest text, then takes a copy of other's; self-assignment is a no-op.
  IMDEngine& operator=(const IMDEngine& other);

  /// The digest of length bytes at data (data may be null when length is 0).
  const char* getDigest(unsigned char* data, unsigned int length);
  /// Destroys the engine; the only way for a caller to dispose of one.
  void destruct();

 protected:
  virtual void initialize() = 0;
  /// Digests the whole input in one go; not an incremental update.
  virtual void calculate(unsigned char* data, unsigned long length) = 0;
  /// Completes the digest and stores its text with setDigest.
  virtual void finalize() = 0;
  virtual ~IMDEngine();

  /// Replaces the digest text with the hexadecimal form of length bytes. Throws
  /// std::runtime_error("Integer Overflow or Wraparound") by value, leaving no text, when length
  /// is above 1,073,741,822; std::bad_alloc when memory runs out.
  void setDigest(const unsigned char* digest, unsigned int length);
  char toChar(unsigned char v);
  unsigned char hiDigit(unsigned char b);
  unsigned char loDigit(unsigned char b);

 private:
  std::unique_ptr<char[]> m_pDigest;  ///< NUL-terminated, or null before the first digest
};

class ORVO_API CMD2 : public IMDEngine {
 public:
  CMD2();
  CMD2(const CMD2& other);
  CMD2& operator=(const CMD2& other);

  /// The permutation of 0 to 255 built from the digits of pi; the library only reads it.
  static unsigned char m_aSubst[256];
  static const int scHashSize = 16;  ///< the digest length in bytes

 protected:
  void initialize() override;
  void calculate(unsigned char* data, unsigned long length) override;
  void finalize() override;
  ~CMD2() override;

  /// Processes one 16-byte block.
  void transform(unsigned char* block);

 private:
  unsigned char m_state[16];
  unsigned char m_checksum[16];
};
