// The delivery batch of a pool thread: what a session's executor posts from a handler waits in
// the batch and runs at its run(), unless a task of the same executor already waits in the
// io_context (the order would change); what run() does not reach goes to the io_context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asio/post.hpp"
#include "io_pool.h"

namespace orvo::fix::transport {
namespace {

TEST(DeliveryBatchTest, KeepsEachExecutorsOrderAndPostsWhatItDidNotRun) {
  asio::io_context io;
  ContextExecutor executor(io);
  std::vector<std::string> ran;
  const auto note = [&](const char* what) { return [&ran, what] { ran.emplace_back(what); }; };
  asio::post(io, [&] {
    {
      DeliveryBatch batch;
      executor.post(note("a"));
      asio::post(io, note("later"));  // not the executor's: no bearing on its order
      executor.post(note("b"));
      EXPECT_TRUE(ran.empty()) << "a task ran inside post()";
      batch.run();
      EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    }
    executor.post(note("c"));  // no batch: into the io_context
    DeliveryBatch batch;
    executor.post(note("d"));  // c waits: d goes behind it, not into the batch
    executor.post([&] {
      ran.emplace_back("e");
      const DeliveryBatch unrun;
      executor.post(note("g"));  // left in the batch: posted when it goes
      asio::post(io, note("f"));
    });
    batch.run();
    EXPECT_EQ(ran.size(), 2u);
  });
  io.run();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "later", "c", "d", "e", "f", "g"}));
}

}  // namespace
}  // namespace orvo::fix::transport
