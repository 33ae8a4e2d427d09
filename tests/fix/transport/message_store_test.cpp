// The session store: what a restarted session finds again, and what a crash leaves behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <orvo/orvo.h>

#include "session/message_store.h"

namespace orvo::fix::transport {
namespace {

// Exercises FileStore through real files, mostly by closing a store and opening another on the
// same directory and the name S. Each test works in its own temporary directory, named after the
// process and the test, so parallel runs do not meet. SetUp only clears leftovers; creating the
// directory is left to the store, or to the test that plants a file first.
class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = std::filesystem::temp_directory_path() /
                ("fix-store-" + std::to_string(getpid()) + "-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
    // The length 16 takes in the literal's terminating zero after 15 visible bytes, so a store
    // that stopped at a zero byte would fail the comparison below.
    store.save(2, std::string("8=FIX.4.4\x01"
                              "35=D\x01",
                              16));
    // A newline inside a message shows that records are not split at line ends.
    store.save(5, "second\nwith a newline");
    store.setNextSenderSeq(6);
    // Larger than 32 bits can hold, so a narrower number on disk would be caught.
    store.setNextTargetSeq(1234567890123ull);
    store.sync();
  }
  FileStore store(directory.string(), "S");
  EXPECT_EQ(store.nextSenderSeq(), 6u);
  EXPECT_EQ(store.nextTargetSeq(), 1234567890123ull);
  const auto stored = store.load(1, 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].seq, 2u);
  EXPECT_EQ(stored[0].wire, std::string("8=FIX.4.4\x01"
                                        "35=D\x01",
                                        16));
  EXPECT_EQ(stored[1].wire, "second\nwith a newline");
  // Both bounds fall in the gap between 2 and 5; absent numbers give no entries.
  EXPECT_EQ(store.load(3, 4).size(), 0u);

  store.reset();
  // Opened while the first store is still alive, so the reset must already have reached the disk.
  FileStore again(directory.string(), "S");
  EXPECT_EQ(again.nextSenderSeq(), 1u);
  EXPECT_TRUE(again.load(1, 100).empty());
}

TEST_F(FileStoreTest, ARecordTornByACrashIsDroppedAndTheStoreGoesOn) {
  {
    FileStore store(directory.string(), "S");
    store.save(1, "first");
    store.save(2, "second");
  }
  const auto body = directory / "S.body";
  const auto size = std::filesystem::file_size(body);
  std::filesystem::resize_file(body, size - 3);  // the last record cut short
  {
    FileStore store(directory.string(), "S");
    const auto stored = store.load(1, 10);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wire, "first");
    // Written after the torn record was dropped; the next reopening shows that its remains do not
    // swallow or hide a later record.
    store.save(3, "third");
  }
  FileStore store(directory.string(), "S");
  const auto stored = store.load(1, 10);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].wire, "third");
}

TEST_F(FileStoreTest, DamagedNumbersAndUnusableDirectoriesAreErrorsNamingTheFile) {
  std::filesystem::create_directories(directory);
  std::ofstream(directory / "S.seqnums") << "garbage";
  try {
    FileStore store(directory.string(), "S");
    FAIL() << "a damaged store opened";
  } catch (GenericException* e) {
    EXPECT_NE(std::string(e->getMessage()).find("S.seqnums"), std::string::npos);
    delete e;
  }
  std::ofstream(directory / "file") << "x";
  try {
    // The parent is a regular file, so no directory can be made there.
    FileStore store((directory / "file").string(), "S");
    FAIL() << "a store opened under a file";
  } catch (GenericException* e) {
    EXPECT_NE(dynamic_cast<CommunicationException*>(e), nullptr);
    delete e;
  }
}

}  // namespace
}  // namespace orvo::fix::transport
