#include <gtest/gtest.h>

#include <string>

#include "orvo/fix/timestamp.h"
#include "orvo/utctime.h"

namespace orvo::fix {
namespace {

UtcTime at(const char* text) {
  UtcTime t;
  EXPECT_TRUE(parse_timestamp(text, t)) << text;
  return t;
}

TEST(Timestamp, FormatsEachPrecisionByCuttingAndParsesItBack) {
  const UtcTime t = at("20240229-23:59:58.123456789");
  EXPECT_EQ(format_timestamp(t, TimePrecision::seconds), "20240229-23:59:58");
  EXPECT_EQ(format_timestamp(t, TimePrecision::milliseconds), "20240229-23:59:58.123");
  EXPECT_EQ(format_timestamp(t, TimePrecision::microseconds), "20240229-23:59:58.123456");
  EXPECT_EQ(format_timestamp(t, TimePrecision::nanoseconds), "20240229-23:59:58.123456789");
  for (const char* text : {"19700101-00:00:00", "19691231-23:59:59.999", "16780101-00:00:00.000001",
                           "22611231-23:59:59.999999999", "20000229-12:00:00.500"}) {
    UtcTime parsed;
    TimePrecision p = TimePrecision::seconds;
    ASSERT_TRUE(parse_timestamp(text, parsed, &p)) << text;
    EXPECT_EQ(format_timestamp(parsed, p), text);
  }
  EXPECT_EQ(at("19700101-00:00:01").time_since_epoch().count(), 1000000000);
  EXPECT_EQ(at("19691231-23:59:59.999").time_since_epoch().count(), -1000000);
  // A leap second is the first instant of the next minute.
  EXPECT_EQ(at("20161231-23:59:60"), at("20170101-00:00:00"));
  char small[21];
  EXPECT_EQ(format_timestamp(t, TimePrecision::milliseconds, small, sizeof small), 0u);
  char exact[22];
  EXPECT_EQ(format_timestamp(t, TimePrecision::milliseconds, exact, sizeof exact), 21u);
  EXPECT_STREQ(exact, "20240229-23:59:58.123");
}

TEST(Timestamp, RefusesTextsThatAreNoUtcTimestamp) {
  for (const char* text :
       {"", "20230229-00:00:00", "20240230-00:00:00", "20241301-00:00:00", "20240001-00:00:00",
        "20240100-00:00:00", "20240101-24:00:00", "20240101-00:60:00", "20240101-00:00:61",
        "20240101-00:00:00.12", "20240101-00:00:00.1234", "20240101-00:00:00.",
        "20240101-00:00:00Z", "20240101 00:00:00", "2024010-00:00:00", "+0240101-00:00:00",
        "16771231-23:59:59", "22620101-00:00:00", "20240101-00:00:00.12x"}) {
    UtcTime t(std::chrono::nanoseconds(42));
    EXPECT_FALSE(parse_timestamp(text, t)) << text;
    EXPECT_EQ(t.time_since_epoch().count(), 42) << text;
  }
}

TEST(Timestamp, MeetsCutcTimestampAtTheMillisecond) {
  CUTCTimestamp core("20230505-12:34:56.789");
  UtcTime t;
  ASSERT_TRUE(from_cutc_timestamp(core, t));
  EXPECT_EQ(format_timestamp(t, TimePrecision::nanoseconds), "20230505-12:34:56.789000000");

  CUTCTimestamp back(0.0);
  ASSERT_TRUE(to_cutc_timestamp(at("18991229-06:00:00.250999"), back));  // before its epoch
  char text[22];
  back.toString(text, sizeof text);
  EXPECT_STREQ(text, "18991229-06:00:00.250");
  ASSERT_TRUE(to_cutc_timestamp(at("20991231-23:59:59.999999"), back));
  back.toString(text, sizeof text);
  EXPECT_STREQ(text, "20991231-23:59:59.999");
  ASSERT_TRUE(from_cutc_timestamp(back, t));
  EXPECT_EQ(format_timestamp(t, TimePrecision::microseconds), "20991231-23:59:59.999000");

  const UtcTime n = now(TimePrecision::milliseconds);
  EXPECT_EQ(n.time_since_epoch().count() % 1000000, 0);
  EXPECT_GT(n, at("20240101-00:00:00"));
}

}  // namespace
}  // namespace orvo::fix
