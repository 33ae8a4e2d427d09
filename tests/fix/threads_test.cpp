#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/codec.h"

namespace orvo::fix {
namespace {

// Threads share dictionaries, the built-ins made on first use among them; each has its messages.
TEST(FixThreads, DictionariesAreSharedAndMadeOnceAmongThreads) {
  const Dictionary small = testing::small_dictionary();
  const std::string wire = testing::framed("35=D|11=A|453=2|448=P|802=1|523=S|448=Q|");
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const Dictionary& builtin = t % 2 == 0 ? Dictionary::fix44() : Dictionary::fixt11();
      const Dictionary copy = small;  // copies share the tables
      for (int i = 0; i < 200; ++i) {
        UniversalMessage m;
        std::string out;
        if (!decode(wire, copy, m) || !encode(m, copy, out) || out != wire) ++failures;
        if (builtin.message("A") == nullptr) ++failures;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace orvo::fix
