/*
 * Inspects the two files of a session store and rebuilds them from the records that prove whole.
 * inspectStore checks presence, then the body's format, then the numbers, then the records one by
 * one, gathering faults as data and throwing when a file cannot be read. repairStore starts from
 * such an inspection, settles the sequence numbers, writes both files under ".new" names and
 * renames them into place last. Until those renames the old files stay untouched, so a refusal or
 * a failed write leaves the store as it was.
 */
#include "store_check.h"

#include <orvo/orvo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace orvo::fix::transport {
namespace {

using store_file::Numbers;
using store_file::OwnedFile;
using store_file::RecordReader;

// Well above the 72 bytes of the longest valid numbers file, so an overlong file still shows a
// wrong length to parseNumbers without being read whole.
constexpr std::size_t kMaxNumbersFile = 256;

// Appends the system's reason when errno is not 0. Callers holding a std::error_code copy its
// value into errno first.
[[noreturn]] void failOn(const std::string& what, const std::string& path) {
  const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
  throw new CommunicationException((what + " " + path + reason).c_str(), -1);
}

// Uses the overload that does not throw; a failed lookup gives false.
bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The whole of a small file (the sequence numbers), or of its first kMaxNumbersFile bytes.
std::string readSmall(int file, const std::string& path) {
  char text[kMaxNumbersFile];
  const long long got = store_file::readAt(file, text, sizeof text, 0);
  if (got < 0) failOn("cannot read the store file", path);
  return std::string(text, static_cast<std::size_t>(got));
}

// Removes the old file first because opening with create does not truncate: a shorter text would
// leave the old tail behind it. Flushing before the return puts the bytes on disk before the file
// is renamed into place.
void writeWhole(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const OwnedFile file(path, true);
  if (!file || !store_file::writeAt(file.get(), bytes.data(), bytes.size(), 0) ||
      !store_file::syncFile(file.get()))
    failOn("cannot write the store file", path);
}

void replace(const std::string& from, const std::string& to) {
  std::error_code error;
#ifdef _WIN32
  std::filesystem::remove(to, error);  // a rename there does not replace what it finds
#endif
  // A successful rename clears error, so a failed removal above does not count by itself.
  std::filesystem::rename(from, to, error);
  if (error) {
    errno = error.value();
    failOn("cannot replace the store file", to);
  }
}

}  // namespace

// The endings are appended as text because stems contain dots: replace_extension would turn
// "FIX.4.4-A-B" into "FIX.4.seqnums".
StorePaths StorePaths::of(const std::string& directory, const std::string& stem) {
  const std::filesystem::path dir(directory);
  return StorePaths{directory, (dir / (stem + ".seqnums")).string(),
                    (dir / (stem + ".body")).string()};
}

std::string StoreFault::text() const {
  return path + " at byte " + std::to_string(offset) + ": " + reason;
}

// With neither file present the result has no faults and whole() is true, so callers must look at
// the two found flags as well.
StoreInspection inspectStore(const StorePaths& paths, bool firstFaultOnly,
                             const std::function<void(const RecordReader::Record&)>& onRecord) {
  StoreInspection found;
  found.numbersFound = exists(paths.numbers);
  found.bodyFound = exists(paths.body);
  if (!found.numbersFound && !found.bodyFound) return found;
  // At most one pass records a fault, since both files missing has already returned. Inspection
  // then goes on with the file that exists.
  for (const bool body : {true, false}) {
    if (body ? found.bodyFound : found.numbersFound) continue;
    found.faults.push_back(
        StoreFault{body ? paths.body : paths.numbers, 0, 0,
                   "the file is missing beside " + (body ? paths.numbers : paths.body)});
    if (firstFaultOnly) return found;
  }
  std::string numbersText;
  if (found.numbersFound) {
    const OwnedFile numbersFile(paths.numbers, false);
    if (!numbersFile) failOn("cannot open the store file", paths.numbers);
    numbersText = readSmall(numbersFile.get(), paths.numbers);
  }
  const OwnedFile bodyFile(found.bodyFound ? paths.body : std::string(), false);
  if (found.bodyFound && !bodyFile) failOn("cannot open the store file", paths.body);
  std::string_view start;
  char head[store_file::kBodyMagic.size()];
  if (found.bodyFound) {
    const long long bodySize = store_file::fileSize(bodyFile.get());
    if (bodySize < 0) failOn("cannot read the store file", paths.body);
    found.bodySize = static_cast<std::uint64_t>(bodySize);
    const long long headSize = store_file::readAt(bodyFile.get(), head, sizeof head, 0);
    if (headSize < 0) failOn("cannot read the store file", paths.body);
    // Shorter than the magic when the body is, in which case the comparison below fails as it
    // should.
    start = std::string_view(head, static_cast<std::size_t>(headSize));
  }

  // The format before this one: records from the first byte (a digit), or no records beside
  // numbers of the width it wrote; both files empty is a store made and never used, by either.
  if (found.bodyFound && found.numbersFound && found.bodySize == 0 && numbersText.empty()) {
    found.legacy = true;
    found.numbers = Numbers{};
    return found;
  }
  const bool current = start == store_file::kBodyMagic;
  // An empty body has no first byte to judge by, so the numbers file decides: 42 bytes is two
  // 20-digit numbers, a space and a newline.
  found.legacy =
      found.bodyFound && !current &&
      (found.bodySize > 0 ? start[0] >= '0' && start[0] <= '9' : numbersText.size() == 42);
  if (found.bodyFound && !current && !found.legacy) {
    found.faults.push_back(StoreFault{paths.body, 0, found.bodySize,
                                      found.bodySize == 0
                                          ? "the file is empty"
                                          : "the file does not begin as a store of this version"});
    if (firstFaultOnly) return found;
  }

  if (found.numbersFound) {
    Numbers numbers;
    std::string reason;
    std::size_t offset = 0;
    // On failure found.numbers stays unset, which also switches off the comparison of records with
    // the next outgoing number below.
    if (store_file::parseNumbers(numbersText, numbers, reason, offset)) {
      found.numbers = numbers;
    } else {
      found.faults.push_back(StoreFault{paths.numbers, offset, 0, reason});
      if (firstFaultOnly) return found;
    }
  }
  // A body of unknown format is not searched for records, though its numbers file has been checked
  // by now.
  if (!found.bodyFound || (!current && !found.legacy)) return found;

  RecordReader reader(bodyFile.get(), found.bodySize,
                      found.legacy ? 0 : store_file::kBodyMagic.size(), found.legacy);
  RecordReader::Record record;
  RecordReader::Damage damage;
  for (;;) {
    const RecordReader::Step step = reader.next(record, damage);
    if (step == RecordReader::Step::end) break;
    if (step == RecordReader::Step::damaged) {
      found.faults.push_back(StoreFault{paths.body, damage.offset, damage.end, damage.reason});
      if (firstFaultOnly) return found;
      // The reader has already moved to the next whole record or the end, so the loop can simply
      // go on.
      continue;
    }
    // A message stored is one already numbered: at most the next number (a crash between
    // storing it and counting it leaves it equal).
    if (found.numbers && record.seq > found.numbers->nextOut) {
      found.faults.push_back(StoreFault{paths.body, record.offset, record.offset,
                                        "the message stored as " + std::to_string(record.seq) +
                                            " lies above the next outgoing number, " +
                                            std::to_string(found.numbers->nextOut) + ", in " +
                                            paths.numbers});
      if (firstFaultOnly) return found;
    }
    ++found.messages;
    // Takes the maximum, since nothing here requires the records to be in rising order.
    found.lastSeq = std::max(found.lastSeq, record.seq);
    if (onRecord) onRecord(record);
  }
  // next also answers end after a failed read, so this test keeps an I/O error from passing for
  // the end of the file.
  if (reader.failed()) failOn("cannot read the store file", paths.body);
  return found;
}

// Number choices come first, then the new body, then the numbers file, then the renames.
std::vector<std::string> repairStore(const StorePaths& paths, const StoreRepair& options) {
  const StoreInspection found = inspectStore(paths, false);
  std::vector<std::string> done;
  if (!found.numbersFound && !found.bodyFound) {
    throw new CommunicationException(
        ("no store at " + paths.body + " and " + paths.numbers).c_str(), -1);
  }
  // A faultless store in the current format is left as it stands whatever the options say, and the
  // empty list tells the caller so.
  if (found.whole() && !found.legacy) return done;
  for (const StoreFault& fault : found.faults) done.push_back("found: " + fault.text());

  Numbers numbers;
  if (found.numbers) {
    numbers = *found.numbers;
  } else if (options.nextIn) {
    numbers.nextIn = *options.nextIn;
    // If the highest message stored is 41, the next one out is 42.
    numbers.nextOut = found.lastSeq + 1;
  } else {
    throw new CommunicationException(
        (paths.numbers +
         " cannot be read, and the next incoming number is nowhere else: give it (--next-in N, "
         "and --next-out N, one past the last message stored unless told)")
            .c_str(),
        -1);
  }
  // Numbers given by the caller win over those read from the file.
  if (options.nextOut) numbers.nextOut = *options.nextOut;
  if (options.nextIn) numbers.nextIn = *options.nextIn;
  // A new message must not reuse a stored number. A store with message 8 and a next outgoing
  // number of 8, as a crash can leave it, goes to 9.
  if (numbers.nextOut <= found.lastSeq) {
    numbers.nextOut = found.lastSeq + 1;
    done.push_back("the next outgoing number is raised to " + std::to_string(numbers.nextOut) +
                   ", one past the last message stored");
  }
  // nextOut needs no test for 0, because the step above has already raised a 0 to at least 1.
  if (numbers.nextOut > store_file::kMaxSeqNum || numbers.nextIn == 0 ||
      numbers.nextIn > store_file::kMaxSeqNum) {
    throw new CommunicationException("a sequence number out of range, 1 to 2^63-1", -1);
  }

  // The new body beside the old one, then both files swapped in.
  const std::string newBody = paths.body + ".new";
  std::uint64_t kept = 0;
  {
    std::error_code ignored;
    // A leftover from an interrupted repair would otherwise keep its bytes past the end of a
    // shorter new body.
    std::filesystem::remove(newBody, ignored);
    const OwnedFile out(newBody, true);
    if (!out) failOn("cannot write the store file", newBody);
    // The magic goes through the same buffer as the records, so a body without any record still
    // gets it from the final flush.
    std::string bytes(store_file::kBodyMagic);
    std::uint64_t at = 0;
    auto flush = [&] {
      if (!store_file::writeAt(out.get(), bytes.data(), bytes.size(), at))
        failOn("cannot write the store file", newBody);
      at += bytes.size();
      bytes.clear();
    };
    if (found.bodyFound && found.bodySize > 0) {
      const OwnedFile in(paths.body, false);
      if (!in) failOn("cannot open the store file", paths.body);
      RecordReader reader(in.get(), found.bodySize,
                          found.legacy ? 0 : store_file::kBodyMagic.size(), found.legacy);
      RecordReader::Record record;
      RecordReader::Damage damage;
      for (RecordReader::Step step;
           (step = reader.next(record, damage)) != RecordReader::Step::end;) {
        if (step != RecordReader::Step::record) continue;
        // Records are encoded afresh, which is how those of the older format gain a checksum.
        store_file::appendRecord(record.seq, record.wire, bytes);
        ++kept;
        // Writes out about every mebibyte, so memory use does not grow with the store.
        if (bytes.size() >= 1 << 20) flush();
      }
      if (reader.failed()) failOn("cannot read the store file", paths.body);
    }
    flush();
    // The data must reach the disk before the rename; otherwise a crash could leave the final name
    // on incomplete contents.
    if (!store_file::syncFile(out.get())) failOn("cannot flush the store file to disk", newBody);
  }
  if (options.unsentFrom) numbers.unsentFrom = *options.unsentFrom;
  if (!found.numbers && !options.unsentFrom) {
    done.push_back("no message is marked unsent (the mark was in " + paths.numbers +
                   "; --unsent-from N sets it)");
  }
  // Equal numbers are allowed: a message may be stored and marked before it is counted.
  if (numbers.unsentFrom > numbers.nextOut) {
    throw new CommunicationException("the first unsent number lies above the next outgoing one",
                                     -1);
  }
  writeWhole(paths.numbers + ".new",
             store_file::numbersText(numbers.nextOut, numbers.nextIn, numbers.unsentFrom));
  // Moves the old body aside before the new one takes its name. A conversion without faults keeps
  // no copy, and an earlier ".damaged" file is replaced.
  if (!found.whole() && found.bodyFound) {
    replace(paths.body, paths.body + ".damaged");
    done.push_back("the damaged body is kept as " + paths.body + ".damaged");
  }
  replace(newBody, paths.body);
  replace(paths.numbers + ".new", paths.numbers);
  done.push_back(std::string(found.legacy ? "converted" : "rewritten") + ": " +
                 std::to_string(kept) + (kept == 1 ? " message" : " messages") +
                 " kept, next out " + std::to_string(numbers.nextOut) + ", next in " +
                 std::to_string(numbers.nextIn) +
                 (numbers.unsentFrom != 0 ? ", unsent from " + std::to_string(numbers.unsentFrom)
                                          : std::string()));
  return done;
}

// The set sorts the stems and merges the two files of a store into one entry. Only the last ending
// counts, so "X.body.new" and "X.body.damaged" are passed over.
std::vector<std::string> storeStems(const std::string& directory) {
  std::set<std::string> stems;
  std::error_code error;
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path name = it->path().filename();
    const std::string extension = name.extension().string();
    if (extension == ".seqnums" || extension == ".body") stems.insert(name.stem().string());
  }
  // Both opening the directory and stepping through it report here, so a missing directory throws
  // instead of giving an empty list.
  if (error) {
    errno = error.value();
    failOn("cannot read the store directory", directory);
  }
  return {stems.begin(), stems.end()};
}

}  // namespace orvo::fix::transport
