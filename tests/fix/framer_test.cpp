/*
 * Tests how a byte stream is cut into whole messages. check_frame judges the bytes at the start of
 * one buffer, while a Framer takes chunks through feed and hands out events through next. After
 * each feed, next is called until it says need_more, since one chunk may complete several
 * messages. An error is repeated until resync is called, which makes the framer look for the next
 * start of a message. An event's stream_offset counts from the start of the stream, the offset
 * inside its error from the start of the frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "fix/fix_test_util.h"
#include "orvo/fix/framer.h"

namespace orvo::fix {
namespace {

using testing::framed;
using testing::soh;
using testing::with_checksum;

// offset counts from the start of wire and is where the field at fault begins.
struct BadFrame {
  const char* what;
  std::string wire;
  Error error;
  std::size_t offset;
};

// Some cases have extra bytes at the end so that they are judged rather than found incomplete.
// With 9=11 the frame would end at 15+11+7 = 33, one byte past the 32 that are there, hence the
// added "x".
TEST(CheckFrame, MalformedFramingIsNamedWithItsOffset) {
  const std::string good = framed("35=0|49=A|");  // 8=FIX.4.4|9=10|35=0|49=A|10=...
  std::string bad_sum = good;
  // The last digit stands just before the closing SOH. Changing it to another digit leaves the
  // shape of the frame intact, so only the sum is wrong.
  bad_sum[bad_sum.size() - 2] = bad_sum[bad_sum.size() - 2] == '0' ? '1' : '0';
  // A body must end in SOH, and 10= must follow it. With 9=9 the body starts at 14 and its last
  // byte, at 22, is the A of 49=A, so the length is at fault. With 9=5 it ends cleanly at 19, but
  // 49= stands there, so the error is a missing checksum at 19.
  const std::vector<BadFrame> cases = {
      {"bad checksum", bad_sum, Error::bad_checksum, 25},
      {"checksum of two digits", soh("8=FIX.4.4|9=10|35=0|49=A|10=12|") + "xx", Error::bad_checksum,
       25},
      {"checksum not ended by SOH", soh("8=FIX.4.4|9=10|35=0|49=A|10=123x"), Error::bad_checksum,
       25},
      {"length one short", with_checksum("8=FIX.4.4|9=9|35=0|49=A|"), Error::bad_body_length, 10},
      {"length one long", with_checksum("8=FIX.4.4|9=11|35=0|49=A|") + "x", Error::bad_body_length,
       10},
      {"length lands on another field", with_checksum("8=FIX.4.4|9=5|35=0|49=A|"),
       Error::missing_checksum, 19},
      {"length of zeros", with_checksum("8=FIX.4.4|9=000|35=0|49=A|"), Error::bad_body_length, 10},
      {"length of ten digits", with_checksum("8=FIX.4.4|9=0000000010|35=0|49=A|"),
       Error::bad_body_length, 10},
      {"length not a number", with_checksum("8=FIX.4.4|9=1x|35=0|49=A|"), Error::bad_body_length,
       10},
      {"length of zero", with_checksum("8=FIX.4.4|9=0|"), Error::bad_body_length, 10},
      {"8 missing", with_checksum("9=10|35=0|49=A|"), Error::bad_begin_string, 0},
      {"8 not FIX", with_checksum("8=XYZ.4.4|9=10|35=0|49=A|"), Error::bad_begin_string, 0},
      {"9 missing", with_checksum("8=FIX.4.4|35=0|49=A|"), Error::missing_body_length, 10},
      {"9 after 35", with_checksum("8=FIX.4.4|35=0|9=10|49=A|"), Error::missing_body_length, 10},
      {"35 not third", with_checksum("8=FIX.4.4|9=10|49=A|35=0|"), Error::missing_msg_type, 15},
      {"10 missing", soh("8=FIX.4.4|9=10|35=0|49=A|") + "8=FIX.4.4|", Error::missing_checksum, 25},
      {"runaway BeginString", soh("8=FIX.4.4") + std::string(64, 'x'), Error::bad_begin_string, 0},
  };
  for (const BadFrame& c : cases) {
    std::size_t size = 0;
    const Result r = check_frame(c.wire, size);
    EXPECT_EQ(r.error, c.error) << c.what << ": " << r.reason();
    EXPECT_EQ(r.offset, c.offset) << c.what;
  }
  std::size_t size = 0;
  EXPECT_TRUE(check_frame(good + "8=FIX", size));
  // size covers the first message only; the start of the next one is left for the caller.
  EXPECT_EQ(size, good.size());
  // Leading zeros, as at least one widely used engine writes BodyLength.
  const std::string padded = with_checksum("8=FIX.4.4|9=0000010|35=0|49=A|");
  EXPECT_TRUE(check_frame(padded, size));
  EXPECT_EQ(size, padded.size());
}

TEST(CheckFrame, EveryPrefixOfAMessageIsIncompleteAndALimitIsKept) {
  const std::string good = framed("35=0|49=A|");
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::size_t size = 0;
    EXPECT_EQ(check_frame(good.substr(0, n), size).error, Error::incomplete) << n;
  }
  std::size_t size = 0;
  // The announced length alone is enough to refuse a message, before its body has arrived.
  EXPECT_EQ(check_frame(soh("8=FIX.4.4|9=100000|35="), size, 1000).error, Error::message_too_large);
  // The limit counts the whole message, 8 to 10, and is inclusive: these 32 bytes fail at 31 and
  // pass at 32.
  EXPECT_EQ(check_frame(good, size, good.size() - 1).error, Error::message_too_large);
  EXPECT_TRUE(check_frame(good, size, good.size()));
}

// Feeds chunks and collects what the framer hands out.
std::vector<std::string> frame_all(Framer& f, const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  for (const std::string& chunk : chunks) {
    f.feed(chunk);
    // Ends at an error as well as at need_more and never resyncs, so this helper suits only
    // streams without bad frames.
    for (FrameEvent e = f.next(); e.status == FrameStatus::message; e = f.next()) {
      out.emplace_back(e.bytes);
    }
  }
  return out;
}

TEST(Framer, MessagesSplitAtEveryBytePositionComeOutWhole) {
  // The data field holds SOH "8=FIX" and a fake trailer: framing must go by 9, not by content.
  const std::string a = framed("35=D|95=19|96=x" + soh("|8=FIX.4.4|10=000|") + "|11=A|");
  const std::string b = framed("35=0|");
  const std::string stream = a + b + a;
  // Both ends are included, so one of the two chunks is empty at the first and last cut; that must
  // not change what comes out.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    Framer f;
    const auto got = frame_all(f, {stream.substr(0, cut), stream.substr(cut)});
    ASSERT_EQ(got, (std::vector<std::string>{a, b, a})) << "cut at " << cut;
    // Once all messages are out nothing is held back, and the offset has moved past every byte
    // fed.
    EXPECT_EQ(f.buffered(), 0u);
    EXPECT_EQ(f.stream_offset(), stream.size());
  }
  Framer bytewise;
  std::vector<std::string> chunks;
  for (const char c : stream) chunks.emplace_back(1, c);
  EXPECT_EQ(frame_all(bytewise, chunks), (std::vector<std::string>{a, b, a}));
}

TEST(Framer, GarbageStopsTheFramerUntilResyncFindsTheNextMessage) {
  const std::string a = framed("35=0|");
  Framer f;
  f.feed("junk" + a);
  FrameEvent e = f.next();
  ASSERT_EQ(e.status, FrameStatus::error);
  EXPECT_EQ(e.error.error, Error::garbage);
  EXPECT_EQ(e.stream_offset, 0u);
  EXPECT_EQ(f.next().status, FrameStatus::error);  // stays stopped until told
  f.resync();
  // "junk8=FIX": the message right after the junk, no SOH before its 8.
  e = f.next();
  ASSERT_EQ(e.status, FrameStatus::message);
  EXPECT_EQ(std::string(e.bytes), a);
  EXPECT_EQ(e.stream_offset, 4u);
  EXPECT_EQ(f.next().status, FrameStatus::need_more);
}

// A stream as a hostile peer writes it: what each case must hand out, resyncing after each error.
struct HostileStream {
  const char* what;
  std::string stream;
  std::vector<std::string> messages;
  // How many errors are reported, each followed by one resync, until the stream is used up.
  std::size_t errors;
};

struct Framed {
  std::vector<std::string> messages;
  std::size_t errors = 0;
  std::size_t most_held = 0;
};

// chunk must not be zero, or the loop over the stream would never advance.
Framed frame_resyncing(Framer& f, std::string_view stream, std::size_t chunk) {
  Framed out;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    f.feed(stream.substr(at, chunk));
    // Goes on past errors and ends only at need_more, so it relies on resync to move the framer
    // beyond each bad frame.
    for (FrameEvent e = f.next(); e.status != FrameStatus::need_more; e = f.next()) {
      if (e.status == FrameStatus::message) {
        out.messages.emplace_back(e.bytes);
      } else {
        ++out.errors;
        f.resync();
      }
    }
    out.most_held = std::max(out.most_held, f.buffered());
  }
  return out;
}

TEST(Framer, ResyncAfterABadFrameLosesNoMessageThatFollows) {
  const std::string a = framed("35=D|11=A|");
  const std::string b = framed("35=D|11=B|58=8=FIX.4.4|");  // a false start inside a value
  // In the 9=120 case the body runs from 16 to 136, across a (26 to 58), b (to 103), a (to 135)
  // and the first byte of the last b. That byte is no SOH, so the frame fails, and all four
  // messages must still come out: resync may skip the bad start but not the bytes its length
  // claimed. In the last case each of the three bare starts costs one error.
  const std::vector<HostileStream> cases = {
      {"BodyLength not a number, then a message", soh("8=FIX.4.4|9=abc") + a, {a}, 1},
      {"BodyLength too short", with_checksum("8=FIX.4.4|9=3|35=D|11=X|") + a + b, {a, b}, 1},
      {"BodyLength too long: the messages it covers come out",
       soh("8=FIX.4.4|9=120|35=D|11=X|") + a + b + a + b,
       {a, b, a, b},
       1},
      {"BodyLength 2^31", soh("8=FIX.4.4|9=2147483648|35=D|") + a, {a}, 1},
      {"BodyLength 2^64", soh("8=FIX.4.4|9=18446744073709551616|35=D|") + a, {a}, 1},
      {"a frame cut off before its trailer", soh("8=FIX.4.4|9=12|35=D|1") + a, {a}, 1},
      {"a checksum cut short", soh("8=FIX.4.4|9=5|35=0|10=1") + b, {b}, 1},
      {"bare 8=FIX starts, none a message", "8=FIX8=FIX.4.48=FIX" + a, {a}, 3},
  };
  for (const HostileStream& c : cases) {
    // Fed whole or byte by byte, a stream must give the same messages and the same number of
    // errors.
    for (const std::size_t chunk : {c.stream.size(), std::size_t{1}}) {
      Framer f(1000);
      const Framed got = frame_resyncing(f, c.stream, chunk);
      EXPECT_EQ(got.messages, c.messages) << c.what << ", chunks of " << chunk;
      EXPECT_EQ(got.errors, c.errors) << c.what << ", chunks of " << chunk;
      EXPECT_EQ(f.buffered(), 0u) << c.what;
    }
  }
}

TEST(Framer, EndlessBytesWithoutAMessageAreDroppedAsTheyCome) {
  const std::string a = framed("35=0|");
  // A body announced and never completed: held up to the framer's limit, no further.
  Framer waiting(4096);
  // The whole message would take 17+4000+7 = 4024 bytes, which is within the limit of 4096, so the
  // framer waits instead of refusing it.
  const Framed pending = frame_resyncing(waiting, soh("8=FIX.4.4|9=4000|35=D|"), 64);
  EXPECT_EQ(pending.errors, 0u);
  EXPECT_LT(waiting.buffered(), 4096u);
  EXPECT_EQ(waiting.next().status, FrameStatus::need_more);

  // 100 MB without a SOH, after a start that never ends its BeginString.
  Framer f;
  std::string chunk(64 * 1024, 'x');
  chunk.replace(100, 4, "8=FI");  // starts cut short do not make the framer hold on
  f.feed("8=FIX.4.4");
  std::size_t errors = 0;
  std::size_t most_held = 0;
  for (int i = 0; i < 1600; ++i) {
    // The first chunk turns the open BeginString into an error. After the resync the framer is
    // only searching, so later chunks are dropped without new errors and the count stays at 1.
    f.feed(chunk);
    for (FrameEvent e = f.next(); e.status == FrameStatus::error; e = f.next()) {
      ++errors;
      f.resync();
    }
    // Measured after next has run, since just after feed the whole chunk may still be held.
    most_held = std::max(most_held, f.buffered());
  }
  EXPECT_EQ(errors, 1u);
  EXPECT_LT(most_held, 8u);
  f.feed(a);
  const FrameEvent e = f.next();
  ASSERT_EQ(e.status, FrameStatus::message);
  EXPECT_EQ(std::string(e.bytes), a);
  // Dropped bytes count too: the 9 of the unfinished start and all the chunks lie before this
  // message.
  EXPECT_EQ(e.stream_offset, 9u + 1600u * chunk.size());
}

TEST(Framer, AFailedMessageIsReportedAtItsStreamOffsetAndSkippedByResync) {
  const std::string good = framed("35=0|");
  std::string bad = framed("35=1|112=X|");
  bad[bad.size() - 2] = bad[bad.size() - 2] == '9' ? '8' : '9';  // wrong checksum
  Framer f;
  f.feed(good + bad + good);
  ASSERT_EQ(f.next().status, FrameStatus::message);
  FrameEvent e = f.next();
  ASSERT_EQ(e.status, FrameStatus::error);
  EXPECT_EQ(e.error.error, Error::bad_checksum);
  EXPECT_EQ(e.stream_offset, good.size());
  // The two offsets add up to the place in the stream. The checksum field is the last 7 bytes of
  // the bad message: 26+33-7 = 52.
  EXPECT_EQ(e.stream_offset + e.error.offset, good.size() + bad.size() - 7);
  f.resync();
  e = f.next();
  ASSERT_EQ(e.status, FrameStatus::message);
  EXPECT_EQ(e.stream_offset, good.size() + bad.size());
}

TEST(Framer, ResyncKeepsDroppingWhatIsFedUntilABoundaryArrives) {
  Framer f(64);
  f.feed(soh("8=FIX.4.4|9=999|35=0|"));  // too large for this framer
  EXPECT_EQ(f.next().error.error, Error::message_too_large);
  f.resync();
  for (int i = 0; i < 100; ++i) {
    f.feed(std::string(1000, 'x'));
    // need_more, not garbage: until a start is found the framer is still resyncing, and what it
    // drops is no new error.
    EXPECT_EQ(f.next().status, FrameStatus::need_more);
    EXPECT_LT(f.buffered(), 8u);  // what is dropped is not kept
  }
  const std::string a = framed("35=0|");
  // Only SOH and "8=F" arrive here, so the framer has to keep this tail while dropping the rest,
  // or the message would be lost.
  f.feed("\x01" + a.substr(0, 3));  // a boundary split across feeds
  EXPECT_EQ(f.next().status, FrameStatus::need_more);
  f.feed(a.substr(3));
  const FrameEvent e = f.next();
  ASSERT_EQ(e.status, FrameStatus::message);
  EXPECT_EQ(std::string(e.bytes), a);
  // A kept tail that starts with the boundary's SOH.
  f.feed("junk");
  // After a message the framer is back in step, so junk is an error again and needs a resync of
  // its own.
  ASSERT_EQ(f.next().error.error, Error::garbage);
  f.resync();
  f.feed("xxxxxxx\x01" + a.substr(0, 4));
  EXPECT_EQ(f.next().status, FrameStatus::need_more);
  f.feed(a.substr(4));
  const FrameEvent tail = f.next();
  ASSERT_EQ(tail.status, FrameStatus::message);
  EXPECT_EQ(std::string(tail.bytes), a);
  // reset also starts the stream offset again from 0.
  f.reset();
  EXPECT_EQ(f.stream_offset(), 0u);
  EXPECT_EQ(f.buffered(), 0u);
}

}  // namespace
}  // namespace orvo::fix
