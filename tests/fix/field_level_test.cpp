#include <gtest/gtest.h>

#include <string>

#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"
#include "orvo/fix/wire_writer.h"

namespace orvo::fix {
namespace {

TEST(FieldLevel, WrittenMessageFramesAndReadsBack) {
  std::string wire;
  WireWriter w(wire);
  w.begin("FIX.4.4");
  w.add(35, "0");
  w.add(49, "CLIENT");
  w.add_int(34, 12);
  w.add_data(95, 96, std::string("a\x01=b", 4));
  ASSERT_TRUE(w.finish());
  std::size_t size = 0;
  ASSERT_TRUE(check_frame(wire, size));
  EXPECT_EQ(size, wire.size());
  FieldReader r(wire);
  FieldView f;
  std::string seen;
  while (r.next(f)) seen += std::to_string(f.tag) + "=" + std::string(f.value) + "|";
  EXPECT_TRUE(r.result()) << r.result().reason();
  EXPECT_EQ(seen.substr(0, 17), "8=FIX.4.4|9=34|35");
}

}  // namespace
}  // namespace orvo::fix
