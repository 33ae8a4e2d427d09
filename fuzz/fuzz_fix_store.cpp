// The FIX transport's store files: any bytes as a body file (after the first line, or as the
// format before) are walked into whole records and damaged stretches that cover the file in
// order, each record written again gives its very bytes, and a store of them either opens or is
// refused, never both; a repaired one opens. The same bytes as a sequence-number file either are
// refused or give numbers in range that, written again, are those very bytes (in this format).
#include <unistd.h>

#include <orvo/orvo.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "session/message_store.h"
#include "session/store_check.h"
#include "session/store_file_format.h"

namespace {

using orvo::fix::transport::FileStore;
using orvo::fix::transport::store_file::RecordReader;
namespace store_file = orvo::fix::transport::store_file;

const std::filesystem::path& directory() {
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("orvo-fuzz-store-" + std::to_string(getpid()));
  return dir;
}

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Walks the body; aborts unless records and damage tile it and each record is its own bytes.
void walk(const std::string& body, bool legacy) {
  const std::string path = (directory() / "S.body").string();
  const int file = store_file::openFile(path, false);
  if (file < 0) std::abort();
  const std::uint64_t from = legacy ? 0 : store_file::kBodyMagic.size();
  RecordReader reader(file, body.size(), from, legacy);
  RecordReader::Record record;
  RecordReader::Damage damage;
  std::uint64_t at = from;
  for (RecordReader::Step step; (step = reader.next(record, damage)) != RecordReader::Step::end;) {
    if (step == RecordReader::Step::damaged) {
      if (damage.offset != at || damage.end <= at || damage.end > body.size()) std::abort();
      at = damage.end;
      continue;
    }
    if (record.offset != at) std::abort();
    std::string again;
    if (legacy) {
      again = std::to_string(record.seq) + ' ' + std::to_string(record.wire.size()) + '\n';
      again.append(record.wire).push_back('\n');
    } else {
      store_file::appendRecord(record.seq, record.wire, again);
    }
    if (body.compare(at, again.size(), again) != 0 || reader.offset() != at + again.size())
      std::abort();
    at = reader.offset();
  }
  if (at != body.size() || reader.failed()) std::abort();
  store_file::closeFile(file);
}

bool opens() {
  try {
    FileStore store(directory().string(), "S");
    return true;
  } catch (GenericException* e) {
    delete e;
    return false;
  }
}

void numbers(std::string_view text) {
  store_file::Numbers read;
  std::string reason;
  std::size_t offset = 0;
  if (!store_file::parseNumbers(text, read, reason, offset)) {
    if (reason.empty() || offset > text.size()) std::abort();
    return;
  }
  if (read.nextOut == 0 || read.nextOut > store_file::kMaxSeqNum || read.nextIn == 0 ||
      read.nextIn > store_file::kMaxSeqNum || read.unsentFrom > read.nextOut)
    std::abort();
  const std::string again = store_file::numbersText(read.nextOut, read.nextIn, read.unsentFrom);
  if (text.size() == again.size() && text != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::remove_all(directory());
  std::filesystem::create_directories(directory());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  numbers(input);
  const bool legacy = size > 0 && data[0] >= '0' && data[0] <= '9';
  const std::string body =
      legacy ? std::string(input) : std::string(store_file::kBodyMagic) + std::string(input);
  write(directory() / "S.body", body);
  write(directory() / "S.seqnums", store_file::numbersText(1000, 1));
  walk(body, legacy);
  const orvo::fix::transport::StorePaths paths =
      orvo::fix::transport::StorePaths::of(directory().string(), "S");
  const bool whole = orvo::fix::transport::inspectStore(paths, false).whole();
  if (opens() != whole) std::abort();
  if (!whole) {
    try {
      orvo::fix::transport::repairStore(paths, {});
    } catch (GenericException* e) {
      delete e;
      std::abort();
    }
    if (!opens()) std::abort();
  }
  return 0;
}
