// Exhausted memory while setUrl copies a parameter table leaves the record as it was, with its
// own table; once there is enough, the record is fully updated.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "common/failing_new.h"
#include "config/param_table_util.h"
#include "orvo/connection.h"

namespace {

using orvo_test::g_allocationsLeft;
using orvo_test::Pairs;

std::string describe(ConParams& p) {
  std::string text = std::string(p.getHost() != nullptr ? p.getHost() : "(none)") + ":" +
                     std::to_string(p.getPort()) + " " +
                     (p.getScript() != nullptr ? p.getScript() : "(none)");
  if (p.getOptionalParameters() == nullptr) return text + " no table";
  for (const auto& [name, value] : orvo_test::readParams(*p.getOptionalParameters())) {
    text += " " + name + "=" + value;
  }
  return text;
}

TEST(SetUrlOutOfMemory, LeavesTheRecordAsItWasOrFullyUpdated) {
  StdHashTable* params = orvo_test::makeParams({{"A", "1"}, {"B", "2"}, {"C", "3"}});
  for (long allowed = 0;; ++allowed) {
    ConParams p;
    p.setUrl("T:old:7", false, nullptr);
    p.setOptionalParameter("OLD", "x");
    const std::string before = describe(p);
    g_allocationsLeft = allowed;
    try {
      p.setUrl("H:https://new/s/a", true, params);
    } catch (const std::bad_alloc&) {
      g_allocationsLeft = -1;
      ASSERT_EQ(describe(p), before) << "after " << allowed << " allocations";
      continue;
    }
    g_allocationsLeft = -1;
    EXPECT_EQ(describe(p), "new:443 s A=1 B=2 C=3");
    EXPECT_GT(allowed, 0);
    break;
  }
  orvo_test::destroyParams(params);
}

}  // namespace
