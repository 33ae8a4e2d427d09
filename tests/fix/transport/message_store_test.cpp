// The session store: what a restarted session finds again, what damage to its files gives, and
// the memory store's window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <orvo/orvo.h>

#include "session/message_store.h"
#include "session/store_check.h"
#include "session/store_file_format.h"

namespace orvo::fix::transport {
namespace {

// Each test gets a directory of its own, and a test restarts a session by closing one FileStore
// and opening another on the same directory with the same name, "S".
class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs and the tests of one run out of each
    // other's files.
    directory = std::filesystem::temp_directory_path() /
                ("fix-store-" + std::to_string(getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what a killed run with the same process id may have left. The directory is not made
    // here: FileStore makes it, and a test that writes files before opening a store must create it
    // first.
    std::filesystem::remove_all(directory);
  }
  void TearDown() override { std::filesystem::remove_all(directory); }

  std::filesystem::path directory;
};

TEST_F(FileStoreTest, NumbersAndMessagesSurviveReopening) {
  {
    FileStore store(directory.string(), "S");
    EXPECT_EQ(store.nextSenderSeq(), 1u);
    EXPECT_EQ(store.nextTargetSeq(), 1u);
    // The literal is split because a hex escape takes every hex digit after it, so \x01 followed
    // by 35 would be read as one escape. The two parts hold 10 and 5 characters; the length 16
    // takes in the terminating zero too, so a zero byte must also survive storing.
    store.save(2, std::string("8=FIX.4.4\x01"
                              "35=D\x01",
                              16));
    // A newline in the message must not be taken for the end of its record. Numbers 3 and 4 are
    // left out, which the load of 3..4 below relies on.
    store.save(5, "second\nwith a newline");
    store.setNextSenderSeq(6);
    // Too large for 32 bits, so a narrower type anywhere on the way to the file and back would
    // show.
    store.setNextTargetSeq(1234567890123ull);
    store.sync();
  }
  FileStore store(directory.string(), "S");
  EXPECT_EQ(store.nextSenderSeq(), 6u);
  EXPECT_EQ(store.nextTargetSeq(), 1234567890123ull);
  // Both ends of the range count, and numbers that were not stored are passed over: 1..10 gives
  // just 2 and 5.
  const auto stored = store.load(1, 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].seq, 2u);
  EXPECT_EQ(stored[0].wire, std::string("8=FIX.4.4\x01"
                                        "35=D\x01",
                                        16));
  EXPECT_EQ(stored[1].wire, "second\nwith a newline");
  EXPECT_EQ(store.load(3, 4).size(), 0u);

  store.reset();
  // The first store is still open here, so this one sees what reset() itself put in the files, not
  // something written at closing.
  FileStore again(directory.string(), "S");
  EXPECT_EQ(again.nextSenderSeq(), 1u);
  EXPECT_TRUE(again.load(1, 100).empty());
}

TEST_F(FileStoreTest, TheUnsentMarkSurvivesReopeningAndTheFormWithoutItHasNone) {
  {
    FileStore store(directory.string(), "S");
    store.save(1, "one");
    store.setUnsentFrom(1);
    store.setNextSenderSeq(2);
  }
  {
    FileStore store(directory.string(), "S");
    EXPECT_EQ(store.unsentFrom(), 1u);
    // 0 stands for no mark; the next opening must read it back as 0 and not as the earlier 1.
    store.setUnsentFrom(0);
  }
  // The temporary store is gone at the end of this statement, before the numbers file is
  // overwritten below.
  EXPECT_EQ(FileStore(directory.string(), "S").unsentFrom(), 0u);
  // Written by the version before: two numbers and their checksum.
  std::string before = "00000000000000000002 00000000000000000009 ";
  // Eight hex digits and the terminating zero.
  char crc[9];
  // The checksum covers both numbers and the space after each, so that last space must be in the
  // string before it is computed.
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(store_file::crc32c(0, before)));
  before += std::string(crc) + "\n";
  std::ofstream(directory / "S.seqnums", std::ios::binary | std::ios::trunc) << before;
  FileStore store(directory.string(), "S");
  EXPECT_EQ(store.nextTargetSeq(), 9u);
  EXPECT_EQ(store.unsentFrom(), 0u);
  // The body still holds message 1 from the first block: reading the shorter numbers file must not
  // cost the stored messages.
  EXPECT_EQ(store.load(1, 1).size(), 1u);
}

// What opening a store throws, or "" when it opens.
std::string openError(const std::filesystem::path& directory) {
  // The library throws exceptions by pointer, so the catcher owns them: the text is copied out
  // before the delete. The empty string means the store opened, and the store is closed again on
  // return.
  try {
    FileStore store(directory.string(), "S");
    return "";
  } catch (GenericException* e) {
    std::string message = e->getMessage();
    delete e;
    return message;
  }
}

// A file that cannot be opened reads as empty; binary mode keeps each byte as it is stored.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Keeps the order and any repeats of what load() gave, so comparing the result checks those as
// well as which numbers are there.
std::vector<std::uint64_t> seqsOf(const std::vector<MessageStore::Stored>& stored) {
  std::vector<std::uint64_t> seqs;
  for (const auto& s : stored) seqs.push_back(s.seq);
  return seqs;
}

// Three messages stored, 4 and 7 the next numbers.
void makeStore(const std::filesystem::path& directory) {
  // Each message is saved before the next outgoing number moves past it. The mark is set to 3
  // while the next number is still 3, which is allowed, as a mark is refused just when it lies
  // above that number. The store closes on return, leaving complete files to damage.
  FileStore store(directory.string(), "S");
  store.save(1,
             "8=FIX.4.4\x01"
             "35=D\x01"
             "11=first\x01");
  store.setNextSenderSeq(2);
  store.save(2, "second\nwith a newline");
  store.setNextSenderSeq(3);
  store.save(3, "third");
  store.setUnsentFrom(3);  // never written to a connection
  store.setNextSenderSeq(4);
  store.setNextTargetSeq(7);
}

// Each byte of either file changed, in turn: the store refuses to open, naming the file and a
// byte at or before the change, and the file is left as it was.
TEST_F(FileStoreTest, AnyByteChangedInEitherFileIsRefusedWhereItIs) {
  makeStore(directory);
  for (const char* name : {"S.body", "S.seqnums"}) {
    const auto path = directory / name;
    const std::string good = readAll(path);
    for (std::size_t at = 0; at < good.size(); ++at) {
      std::string bad = good;
      // One bit changes, so the byte always differs. 0x01 can turn one digit into another, '2'
      // into '3', and 0x20 can change the case of a letter, 'a' into 'A': text that still looks
      // well formed must be refused too.
      bad[at] = static_cast<char>(bad[at] ^ (at % 2 == 0 ? 0x01 : 0x20));
      writeAll(path, bad);
      const std::string error = openError(directory);
      // An ASSERT, because the parsing below needs this text: without it, find() gives npos and
      // stoull would be handed an arbitrary part of the message.
      ASSERT_NE(error.find(path.string() + " at byte "), std::string::npos)
          << name << " byte " << at << ": " << error;
      // " at byte " is 9 characters long, and stoull stops at the first character after the
      // digits.
      const std::size_t offset = std::stoull(error.substr(error.find(" at byte ") + 9));
      // The error may name the start of the damaged record instead of the changed byte, but never
      // a place after it.
      EXPECT_LE(offset, at) << name << " byte " << at << ": " << error;
      EXPECT_EQ(readAll(path), bad) << "the store was changed";
    }
    // Puts the file right again, so that the next round has one damaged file, and the store opened
    // at the end is whole.
    writeAll(path, good);
  }
  FileStore store(directory.string(), "S");
  EXPECT_EQ(seqsOf(store.load(1, 10)), (std::vector<std::uint64_t>{1, 2, 3}));
}

// Damage of each kind: what opening says, and what a repair then keeps.
TEST_F(FileStoreTest, EachKindOfDamageIsRefusedAndRepairKeepsWhatIsWhole) {
  using Damage = std::function<void(const std::filesystem::path&)>;
  struct Case {
    const char* what;
    Damage damage;
    const char* file;    // named by the error
    const char* reason;  // part of the error
    // The message numbers the repaired store still holds, in order.
    std::vector<std::uint64_t> kept;
    std::uint64_t nextOut;  // after the repair (next in stays 7)
    bool needsNextIn;       // the repair must be told the next incoming number
    std::uint64_t unsent;   // the unsent mark after the repair (lost with the numbers)
  };
  const auto body = [](const std::filesystem::path& d) { return d / "S.body"; };
  const auto numbers = [](const std::filesystem::path& d) { return d / "S.seqnums"; };
  // Makes a damage that flips one bit in the last byte of the first place where the text occurs.
  // The text is captured by value because the returned function outlives this call. With "\n2" the
  // byte hit is the '2' that begins the second record, which becomes '6'.
  const auto flipIn = [&](std::string what) {
    return [&body, what](const std::filesystem::path& d) {
      std::string bytes = readAll(body(d));
      const std::size_t at = bytes.find(what);
      // A failed ASSERT leaves this function alone; the case then goes on with an undamaged store
      // and fails at its later checks.
      ASSERT_NE(at, std::string::npos) << what;
      bytes[at + what.size() - 1] ^= 0x04;
      writeAll(body(d), bytes);
    };
  };
  const std::vector<Case> cases = {
      {"a message's byte flipped",
       flipIn("with a newline"),
       "S.body",
       "does not match its checksum",
       {1, 3},
       4,
       false,
       3},
      {"a record's number flipped",
       flipIn("\n2"),
       "S.body",
       "does not match its checksum",
       {1, 3},
       4,
       false,
       3},
      {"the newline ending a record flipped",
       flipIn("11=first\x01\n"),
       "S.body",
       "not ended where its size says",
       {2, 3},
       4,
       false,
       3},
      {"the last record cut short (a torn write)",
       [&](const std::filesystem::path& d) {
         // The body loses message 3 but the numbers file is whole, so the next outgoing number
         // stays 4 and number 3 is not given out a second time.
         std::filesystem::resize_file(body(d), std::filesystem::file_size(body(d)) - 3);
       },
       "S.body",
       "cut short",
       {1, 2},
       4,
       false,
       3},
      {"the body deleted",
       [&](const std::filesystem::path& d) { std::filesystem::remove(body(d)); },
       "S.body",
       "missing beside",
       {},
       4,
       false,
       3},
      {"the body emptied",
       [&](const std::filesystem::path& d) { writeAll(body(d), ""); },
       "S.body",
       "the file is empty",
       {},
       4,
       false,
       3},
      {"the numbers deleted",
       [&](const std::filesystem::path& d) { std::filesystem::remove(numbers(d)); },
       "S.seqnums",
       "missing beside",
       {1, 2, 3},
       4,
       true,
       0},
      {"the numbers emptied beside a full body",
       [&](const std::filesystem::path& d) { writeAll(numbers(d), ""); },
       "S.seqnums",
       "the file is empty",
       {1, 2, 3},
       4,
       true,
       0},
      {"the numbers cut short",
       [&](const std::filesystem::path& d) { std::filesystem::resize_file(numbers(d), 30); },
       "S.seqnums",
       "30 bytes long",
       {1, 2, 3},
       4,
       true,
       0},
      {"next out 2^64-1",
       [&](const std::filesystem::path& d) {
         // numbersText writes a well-formed file, so it is the range check that must refuse it,
         // not the checksum.
         writeAll(numbers(d), store_file::numbersText(UINT64_MAX, 7));
       },
       "S.seqnums",
       "outgoing number is not one from 1 to 2^63-1",
       {1, 2, 3},
       4,
       true,
       0},
      {"next in 0",
       [&](const std::filesystem::path& d) { writeAll(numbers(d), store_file::numbersText(4, 0)); },
       "S.seqnums",
       "incoming number is not one from 1 to 2^63-1",
       {1, 2, 3},
       4,
       true,
       0},
      {"the unsent mark above the next outgoing number",
       [&](const std::filesystem::path& d) {
         // The mark, 5, lies above the next outgoing number, 4; the two numbers alone would be
         // accepted.
         writeAll(numbers(d), store_file::numbersText(4, 7, 5));
       },
       "S.seqnums",
       "first unsent number lies above the next outgoing number",
       {1, 2, 3},
       4,
       true,
       0},
      {"next out below a stored message",
       [&](const std::filesystem::path& d) { writeAll(numbers(d), store_file::numbersText(2, 7)); },
       "S.body",
       "stored as 3 lies above the next outgoing number, 2",
       {1, 2, 3},
       4,
       false,
       0},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh store, so no damage or repair carries over.
    std::filesystem::remove_all(directory);
    makeStore(directory);
    c.damage(directory);
    const std::string error = openError(directory);
    EXPECT_NE(error.find((directory / c.file).string()), std::string::npos)
        << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("orvo-fix store repair"), std::string::npos) << c.what;

    const StorePaths paths = StorePaths::of(directory.string(), "S");
    StoreRepair repair;
    // The next outgoing number can be had from the body, whose last message, 3, gives 4. Nothing
    // in the body tells the next incoming one, so the repair must refuse until it is given, and
    // must leave files that a second repair can still use.
    if (c.needsNextIn) {
      try {
        repairStore(paths, repair);
        ADD_FAILURE() << c.what << ": repaired without the numbers";
      } catch (GenericException* e) {
        EXPECT_NE(std::string(e->getMessage()).find("--next-in"), std::string::npos) << c.what;
        delete e;
      }
      repair.nextIn = 7;
    }
    try {
      EXPECT_FALSE(repairStore(paths, repair).empty()) << c.what;
    } catch (GenericException* e) {
      ADD_FAILURE() << c.what << ": " << e->getMessage();
      delete e;
      // The checks below need a repaired store; the remaining cases still run.
      continue;
    }
    EXPECT_TRUE(inspectStore(paths, false).whole()) << c.what;
    FileStore store(directory.string(), "S");
    EXPECT_EQ(seqsOf(store.load(1, 10)), c.kept) << c.what;
    EXPECT_EQ(store.nextSenderSeq(), c.nextOut) << c.what;
    EXPECT_EQ(store.nextTargetSeq(), 7u) << c.what;
    EXPECT_EQ(store.unsentFrom(), c.unsent) << c.what;
  }
}

// Stores written before records carried their checksum are converted when opened whole, and
// refused when not.
TEST_F(FileStoreTest, AStoreOfTheEarlierFormatIsConvertedOrRefused) {
  std::filesystem::create_directories(directory);
  // Each record here is its number and size on a line, then the message and a newline.
  // "third\nline" is 10 bytes with its inner newline, so the size, not the newline, has to end the
  // message.
  const std::string records = "1 5\nfirst\n3 10\nthird\nline\n";
  writeAll(directory / "S.seqnums", "00000000000000000004 00000000000000000009\n");
  writeAll(directory / "S.body", records);
  {
    FileStore store(directory.string(), "S");
    EXPECT_EQ(store.nextSenderSeq(), 4u);
    EXPECT_EQ(store.nextTargetSeq(), 9u);
    const auto stored = store.load(1, 10);
    ASSERT_EQ(seqsOf(stored), (std::vector<std::uint64_t>{1, 3}));
    EXPECT_EQ(stored[1].wire, "third\nline");
  }
  // rfind from position 0 asks whether the file starts with the text: opening the store has
  // rewritten the body in the current format.
  EXPECT_EQ(readAll(directory / "S.body").rfind(store_file::kBodyMagic, 0), 0u);
  EXPECT_TRUE(inspectStore(StorePaths::of(directory.string(), "S"), false).whole());

  writeAll(directory / "S.seqnums", "00000000000000000004 00000000000000000009\n");
  // Drops "ine\n" from the last record. The first record takes 4 bytes for its header and 6 for
  // "first\n", so the damaged one starts at byte 10, as the error must say.
  writeAll(directory / "S.body", records.substr(0, records.size() - 4));
  EXPECT_NE(openError(directory).find("S.body at byte 10: a record cut short"), std::string::npos)
      << openError(directory);
}

TEST_F(FileStoreTest, ResendsFindEachMessageThroughTheSparseMarks) {
  {
    FileStore store(directory.string(), "S");
    for (std::uint64_t seq = 1; seq <= 1000; ++seq) {
      // Leaves out the multiples of 7, so a search must cope with a range that starts at a number
      // with no record, as 63..130 does below.
      if (seq % 7 != 0) store.save(seq, "m" + std::to_string(seq));  // not every number stored
    }
    // This record comes after number 1000 in the file, so the reopened store must find it out of
    // order and prefer it to the first one.
    store.save(500, "m500 again");  // sent again under the same number: the later one counts
    store.setNextSenderSeq(1001);
  }
  FileStore store(directory.string(), "S");
  for (const auto& [first, last] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {1, 1}, {64, 66}, {63, 130}, {499, 501}, {990, 2000}, {1, 1000}}) {
    std::vector<std::uint64_t> expected;
    // The range 990..2000 runs past the last message, and what is expected stops at 1000.
    for (std::uint64_t seq = first; seq <= std::min<std::uint64_t>(last, 1000); ++seq) {
      if (seq % 7 != 0) expected.push_back(seq);
    }
    const auto stored = store.load(first, last);
    EXPECT_EQ(seqsOf(stored), expected) << first << ".." << last;
    for (const auto& s : stored) {
      EXPECT_EQ(s.wire, s.seq == 500 ? "m500 again" : "m" + std::to_string(s.seq));
    }
  }
  store.save(20, "late");  // a number below the last: read by a walk of the whole file
  EXPECT_EQ(store.load(20, 20).front().wire, "late");
  // 21 is a multiple of 7 and was never stored. 20 is now in the file twice but comes back once,
  // so 19, 20 and 22 remain.
  EXPECT_EQ(store.load(19, 22).size(), 3u);
}

// A reset on logon keeps what was never sent, renumbered from 2; the file store does it through
// new files put in place, so that a crash at any step leaves either the old store or the new.
TEST_F(FileStoreTest, ARestartKeepsTheUnsentRenumberedAndACrashAtAnyStepLosesNone) {
  // Messages 2 and 3 count as sent, 4 to 6 as unsent, and 7 is next. Taking the base class lets
  // both kinds of store go through the same steps and checks.
  const auto fill = [](MessageStore& store) {
    for (std::uint64_t seq = 2; seq <= 6; ++seq) store.save(seq, "m" + std::to_string(seq));
    store.setNextSenderSeqAndUnsent(7, 4);
    store.setNextTargetSeq(9);
  };
  // 4, 5 and 6 become 2, 3 and 4, so the next outgoing number is 5 and the mark 2. Number 1 stays
  // free for the Logon that resets the numbers. The incoming side starts again at 1.
  const auto expectRestarted = [](const MessageStore& store) {
    EXPECT_EQ(store.nextSenderSeq(), 5u);
    EXPECT_EQ(store.nextTargetSeq(), 1u);
    EXPECT_EQ(store.unsentFrom(), 2u);
    const auto kept = store.load(1, 10);
    ASSERT_EQ(seqsOf(kept), (std::vector<std::uint64_t>{2, 3, 4}));
    EXPECT_EQ(kept[0].wire, "m4");
    EXPECT_EQ(kept[2].wire, "m6");
  };
  MemoryStore memory;
  fill(memory);
  const MessageStore::Kept inMemory = memory.restartKeeping(4);
  EXPECT_EQ(inMemory.messages, 3u);
  // Three messages of two bytes each: "m4", "m5" and "m6".
  EXPECT_EQ(inMemory.bytes, 6u);
  expectRestarted(memory);

  const StorePaths paths = StorePaths::of(directory.string(), "S");
  {
    FileStore store(directory.string(), "S");
    fill(store);
  }
  // Both states are read with the store closed. The old and new bytes are then put together by
  // hand to make the files a crash would leave at each step.
  const std::string oldBody = readAll(paths.body);
  const std::string oldNumbers = readAll(paths.numbers);
  {
    FileStore store(directory.string(), "S");
    const MessageStore::Kept kept = store.restartKeeping(4);
    EXPECT_EQ(kept.messages, 3u);
    EXPECT_EQ(kept.bytes, 6u);
    expectRestarted(store);
    // The new files must take further messages like any others. The 6 and "after" written here
    // also tell the new state from the old one in the checks below.
    store.save(5, "after");  // appended as usual
    store.setNextSenderSeq(6);
  }
  {
    const FileStore store(directory.string(), "S");
    EXPECT_EQ(store.load(5, 5).front().wire, "after");
  }
  const std::string newBody = readAll(paths.body);
  const std::string newNumbers = readAll(paths.numbers);
  const std::string bodyNew = paths.body + ".new";
  const std::string numbersNew = paths.numbers + ".new";

  // Cut while the new files were written: the old store stands, the new files go.
  writeAll(paths.body, oldBody);
  writeAll(paths.numbers, oldNumbers);
  // Half a body beside complete new numbers: the new numbers must not be used on their own, since
  // they do not fit the old body.
  writeAll(bodyNew, newBody.substr(0, newBody.size() / 2));
  writeAll(numbersNew, newNumbers);
  {
    // Opening alone does the recovery; the store is const and nothing is written through it.
    const FileStore store(directory.string(), "S");
    EXPECT_EQ(store.nextSenderSeq(), 7u);
    EXPECT_EQ(store.unsentFrom(), 4u);
    EXPECT_EQ(seqsOf(store.load(1, 10)), (std::vector<std::uint64_t>{2, 3, 4, 5, 6}));
  }
  EXPECT_FALSE(std::filesystem::exists(bodyNew));
  EXPECT_FALSE(std::filesystem::exists(numbersNew));

  // Cut between putting the body in place and the numbers: the numbers follow it.
  writeAll(paths.body, newBody);
  // There is no new body waiting now, as it is already in place, while the numbers file still
  // holds the old 7 and 4. Opening must finish the change: old numbers beside the new body would
  // give 7 as the next outgoing number instead of 6.
  writeAll(numbersNew, newNumbers);
  {
    const FileStore store(directory.string(), "S");
    EXPECT_EQ(store.nextSenderSeq(), 6u);
    EXPECT_EQ(store.nextTargetSeq(), 1u);
    EXPECT_EQ(store.unsentFrom(), 2u);
    EXPECT_EQ(store.load(5, 5).front().wire, "after");
  }
  EXPECT_FALSE(std::filesystem::exists(numbersNew));
}

TEST(MemoryStore, KeepsABoundedWindowOfTheLatestMessages) {
  // The limits are a count of messages and a total of bytes. Five messages of 4 bytes stay far
  // below 1000 bytes, so the count of 3 decides and the oldest two go.
  MemoryStore byCount(3, 1000);
  for (std::uint64_t seq = 1; seq <= 5; ++seq) byCount.save(seq, "abcd");
  EXPECT_EQ(seqsOf(byCount.load(1, 5)), (std::vector<std::uint64_t>{3, 4, 5}));
  // Here the bytes decide: two messages make 8, a third would make 12, above 10, so 4 and 5
  // remain.
  MemoryStore byBytes(100, 10);
  for (std::uint64_t seq = 1; seq <= 5; ++seq) byBytes.save(seq, "abcd");
  EXPECT_EQ(seqsOf(byBytes.load(1, 5)), (std::vector<std::uint64_t>{4, 5}));
  // The total falls from 8 to 5, and message 6 brings it to 9, within the 10. Were the replaced
  // bytes still counted, it would be 13 and message 4 would be dropped.
  byBytes.save(5, "a");  // replaced, its bytes counted once
  byBytes.save(6, "abcd");
  EXPECT_EQ(seqsOf(byBytes.load(1, 6)), (std::vector<std::uint64_t>{4, 5, 6}));
}

TEST_F(FileStoreTest, DamagedNumbersAndUnusableDirectoriesAreErrorsNamingTheFile) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "S.seqnums") << "garbage";
  try {
    FileStore store(directory.string(), "S");
    FAIL() << "a damaged store opened";
  } catch (GenericException* e) {
    // EXPECT and not ASSERT, which would return before the exception is deleted.
    EXPECT_NE(std::string(e->getMessage()).find("S.seqnums"), std::string::npos);
    delete e;
  }
  std::ofstream(directory / "file") << "x";
  try {
    // The path given as the directory is a plain file, so no store files can be made under it.
    FileStore store((directory / "file").string(), "S");
    FAIL() << "a store opened under a file";
  } catch (GenericException* e) {
    // The exception arrives as a pointer to the base class; the cast checks its real type and must
    // come before the delete.
    EXPECT_NE(dynamic_cast<CommunicationException*>(e), nullptr);
    delete e;
  }
}

}  // namespace
}  // namespace orvo::fix::transport
