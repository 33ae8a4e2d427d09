// QuickFIX as the test peer: loads a data dictionary, parses and validates wire messages with it,
// and serialises messages it builds. Kept free of QuickFIX types so that the C++17 tests include
// it while the peer itself builds as C++14 (QuickFIX's headers use dynamic exception lists).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvo_test {

/// A neutral message tree: one field, and for a repeating group's count field its entries.
struct PeerField {
  int tag = 0;
  std::string value;
  std::vector<std::vector<PeerField>> entries;
};
using PeerFields = std::vector<PeerField>;

/// A message as its three parts, each in the order the peer keeps them.
struct PeerMessage {
  PeerFields header;
  PeerFields body;
  PeerFields trailer;
};

/// One QuickFIX data dictionary. Not thread-safe: one test thread uses it.
class QuickFixPeer {
 public:
  /// Loads the QuickFIX-format XML dictionary at path, and for FIXT.1.1 the transport
  /// dictionary at transport_path (empty: none); error() says why when one could not.
  explicit QuickFixPeer(const std::string& path, const std::string& transport_path = "");
  ~QuickFixPeer();
  QuickFixPeer(const QuickFixPeer&) = delete;
  QuickFixPeer& operator=(const QuickFixPeer&) = delete;

  /// Empty when the dictionary loaded, else QuickFIX's reason.
  const std::string& error() const { return error_; }

  /// Parses wire with the dictionary and validates it in full (field types, enumerated values,
  /// required fields, group counts). Empty on success, else QuickFIX's reason with the tag.
  /// On success out holds what QuickFIX read.
  std::string parse(const std::string& wire, PeerMessage& out) const;

  /// Builds the message in QuickFIX (groups in the dictionary's member order) and serialises it.
  /// 8, 9, 35 and 10 come from the header fields given (9 and 10 are computed by QuickFIX).
  std::string serialise(const PeerMessage& message) const;

  /// False for a data field that QuickFIX reads only up to a SOH (one not typed DATA).
  bool reads_soh_in(int data_tag) const;

  /// QuickFIX's type of the field ("CHAR", "INT", ...); empty when it has none.
  std::string type_of(int tag) const;

  /// True when the dictionary has the message type.
  bool knows(const std::string& msg_type) const;

  /// True when the dictionary has tag where orvo's has it: in msg_type ("_header_" and
  /// "_trailer_" for those), inside the groups of path (their count tags, outermost first);
  /// for a group's count tag (delimiter not 0), with that delimiter.
  bool has(const std::string& msg_type, const std::vector<int>& path, int tag,
           int delimiter = 0) const;
  /// True when the dictionary requires tag there.
  bool requires(const std::string& msg_type, const std::vector<int>& path, int tag) const;

  /// The values of tag's enumeration in the dictionary, or the empty list when it has none:
  /// those of the candidates it accepts, and of the usual short forms.
  std::vector<std::string> enum_values(int tag, std::vector<std::string> candidates = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

}  // namespace orvo_test
