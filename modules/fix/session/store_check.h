// Checking and repairing a FIX session's store files (see store_file_format.h): what FileStore
// does when it opens a store, and what the operator's `orvo-fix store check|repair DIR` does.
//
// A check reads both files through and lists every fault with its file and byte offset: the
// sequence-number file unreadable or out of range, a stretch of the body that is no whole
// record, a stored message numbered above the next outgoing number. It changes nothing.
//
// A repair rewrites the store from what proves whole (the damaged body is kept beside it as
// <stem>.body.damaged); the messages lost with the damage are answered with a gap fill when the
// server asks for them again. It also converts a store of the format before this one.
//
// Threads: any thread; nothing else may have the store open meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store_file_format.h"

namespace orvo::fix::transport {

struct StorePaths {
  std::string directory;
  std::string numbers;  // <stem>.seqnums
  std::string body;     // <stem>.body
  static StorePaths of(const std::string& directory, const std::string& stem);
};

struct StoreFault {
  std::string path;
  std::uint64_t offset = 0;  // first byte at fault
  std::uint64_t end = 0;     // for a damaged stretch of the body: where whole records go on
  std::string reason;
  // "<path> at byte <offset>: <reason>"
  std::string text() const;
};

struct StoreInspection {
  bool numbersFound = false;
  bool bodyFound = false;
  bool legacy = false;  // written in the format before this one
  std::optional<store_file::Numbers> numbers;
  std::uint64_t messages = 0;  // whole records
  std::uint64_t lastSeq = 0;   // the highest number stored
  std::uint64_t bodySize = 0;
  std::vector<StoreFault> faults;
  bool whole() const { return faults.empty(); }
};

// Reads the store's two files through. firstFaultOnly stops at the first fault. onRecord, when
// given, sees each whole record in file order. Throws CommunicationException* when a file
// cannot be read at all.
StoreInspection inspectStore(
    const StorePaths& paths, bool firstFaultOnly,
    const std::function<void(const store_file::RecordReader::Record&)>& onRecord = {});

struct StoreRepair {
  // The numbers to write when the sequence-number file is unreadable (and to check the
  // readable one against); the next outgoing number defaults to one past the last stored.
  std::optional<std::uint64_t> nextOut;
  std::optional<std::uint64_t> nextIn;
  // The first message stored and never sent (0: none); kept from the store when readable.
  std::optional<std::uint64_t> unsentFrom;
};

// Rewrites the store from its whole records and returns what was done, one line each. Throws
// CommunicationException* when it cannot: a file unreadable or unwritable, or the sequence
// numbers unknown (damaged, and not given).
std::vector<std::string> repairStore(const StorePaths& paths, const StoreRepair& options);

// The stems of the stores under directory (each name with a .seqnums or .body file), sorted.
std::vector<std::string> storeStems(const std::string& directory);

}  // namespace orvo::fix::transport
