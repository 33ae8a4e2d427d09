// The orvo-fix tool run in process: its forms, exit statuses and error messages, which scripts
// rely on, the one-line form's round trip, and input split at any byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fix/fix_tool.h"
#include "fix/input_splitter.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/dictionary.h"
#include "orvo/message.h"
#include "session/message_store.h"

namespace orvo_fix_tool {
namespace {

// Checked by hand: 9 counts from 35 to the SOH before 10; 10 is the byte sum modulo 256.
const std::string kHeartbeat =
    "8=FIX.4.4\x01"
    "9=41\x01"
    "35=0\x01"
    "49=A\x01"
    "56=B\x01"
    "34=1\x01"
    "52=20240301-09:30:00\x01"
    "10=126\x01";

// Keeps the two streams apart, since the tests check which of them a message went to as well as
// its text.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Calls the tool's run() with string streams in place of the real ones, so no process is started.
// The args begin with the command, without a program name. With the default input the tool sees
// the end of its input at once.
Outcome run_tool(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run(args, in, out, err);
  return {status, out.str(), err.str()};
}

// Without a line break find gives npos and substr then returns the whole text, so empty output
// compares as an empty line.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(OrvoFixTool, UsageErrorsExitTwoWithTheirMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The empty argument list is the first case. The unreadable FILE at the end counts as a usage
  // error too, not as an invalid message, so a script can tell a wrong path from bad data.
  const Case cases[] = {
      {{}, "orvo-fix: no command given"},
      {{"show"}, "orvo-fix: unknown command 'show'"},
      {{"print", "--color"}, "orvo-fix: unknown option '--color' for print"},
      {{"check", "--oneline"}, "orvo-fix: unknown option '--oneline' for check"},
      {{"encode", "--dict", "FIX44.xml"}, "orvo-fix: unknown option '--dict' for encode"},
      {{"print", "--dict"}, "orvo-fix: --dict needs a FILE"},
      {{"print", "--transport-dict", "FIXT11.xml"},
       "orvo-fix: --transport-dict needs --dict, the application dictionary"},
      {{"print", "--oneline", "--names"}, "orvo-fix: --oneline or --names, not both"},
      {{"check", "--names"}, "orvo-fix: unknown option '--names' for check"},
      {{"encode", "a", "b"}, "orvo-fix: encode takes one FILE at most"},
      {{"check", "/nonexistent/orvo/messages.fix"},
       "orvo-fix: /nonexistent/orvo/messages.fix: cannot be read"},
  };
  for (const Case& c : cases) {
    const Outcome r = run_tool(c.args);
    EXPECT_EQ(r.status, kUsageError) << c.message;
    // Just the first line is pinned; whatever the tool writes to the error stream after it is left
    // open. Output must stay empty, so a pipe behind the tool receives nothing from a refused
    // call.
    EXPECT_EQ(first_line(r.err), c.message);
    EXPECT_EQ(r.out, "") << c.message;
  }
  // Help that was asked for is a success and goes to the output stream, unlike the messages above.
  const Outcome help = run_tool({"--help"});
  EXPECT_EQ(help.status, kAllValid);
  EXPECT_EQ(first_line(help.out),
            "usage: orvo-fix print [--dict FILE [--transport-dict FILE]] [--oneline|--names] "
            "[FILE...]");
  // --help is answered although repair has no DIR here, so a missing operand does not get in its
  // way.
  const Outcome store = run_tool({"store", "repair", "--help"});
  EXPECT_EQ(store.status, kAllValid);
  EXPECT_EQ(first_line(store.out), "usage: orvo-fix store check DIR");
  for (const std::string command : {"print", "encode", "check"}) {
    // print knows --oneline and gets as far as the help. encode and check refuse the option, and
    // the --help after it does not rescue the call.
    const Outcome own = run_tool({command, "--oneline", "--help"});
    EXPECT_EQ(own.status, command == "print" ? kAllValid : kUsageError) << command;
    const Outcome alone = run_tool({command, "--help"});
    EXPECT_EQ(alone.status, kAllValid);
    // rfind with position 0 can match only at the start, which makes it a test for a prefix; 0
    // means the text begins that way.
    EXPECT_EQ(first_line(alone.out).rfind("usage: orvo-fix " + command, 0), 0u) << alone.out;
  }
  const Outcome version = run_tool({"--version"});
  EXPECT_EQ(version.status, kAllValid);
  EXPECT_EQ(version.out.rfind("orvo-fix 1.", 0), 0u) << version.out;
}

TEST(OrvoFixTool, EncodeComputesLengthAndSumAndKeepsTheOrderGiven) {
  // 9 and 10 given wrong or not at all, CR LF endings, a trailing "|": the same bytes.
  for (const char* line :
       {"8=FIX.4.4|35=0|49=A|56=B|34=1|52=20240301-09:30:00\n",
        "8=FIX.4.4|9=999|35=0|49=A|56=B|34=1|52=20240301-09:30:00|10=000|\r\n"}) {
    const Outcome r = run_tool({"encode"}, line);
    EXPECT_EQ(r.status, kAllValid) << r.err;
    EXPECT_EQ(r.out, kHeartbeat) << line;
  }
  // Field level: the order stays as given, hex: values become their bytes (SOH included).
  const Outcome r = run_tool({"encode"}, "8=FIX.4.4|35=D|58=hex:610162|11=X|\n\n8=FIX.4.2|35=0\n");
  EXPECT_EQ(r.status, kAllValid) << r.err;
  // The literal is cut after each SOH because a hex escape takes in all hex digits that follow:
  // "\x01b" in one piece would be a single character. The four pieces are 5 + 5 + 2 + 5 = 17
  // bytes, so the head below expects 9=17, with the SOH inside the value counted.
  const std::string first =
      "35=D\x01"
      "58=a\x01"
      "b\x01"
      "11=X\x01";
  const std::string head =
      "8=FIX.4.4\x01"
      "9=" +
      std::to_string(first.size()) + "\x01";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_NE(r.out.find(first), std::string::npos);
  // The second message shows that the blank line between the two is passed over without an error,
  // and that the length starts afresh: "35=0" and its SOH are 5 bytes.
  EXPECT_NE(r.out.find("8=FIX.4.2\x01"
                       "9=5\x01"
                       "35=0\x01"
                       "10="),
            std::string::npos);
  // Only a 9 second and a 10 last are the computed ones; strays elsewhere stay as given.
  const Outcome strays = run_tool({"encode"}, "8=FIX.4.4|35=0|9=7|10=1|58=x\n");
  EXPECT_EQ(strays.status, kAllValid) << strays.err;
  // 34 is 10 bytes of BeginString, 5 of "9=19" with its SOH, and the 19 counted bytes: 5 + 4 + 5 +
  // 5. The stray 9=7 and 10=1 are part of that count like ordinary fields.
  EXPECT_EQ(strays.out.substr(0, 34), std::string("8=FIX.4.4\x01"
                                                  "9=19\x01"
                                                  "35=0\x01"
                                                  "9=7\x01"
                                                  "10=1\x01"
                                                  "58=x\x01"));
}

TEST(OrvoFixTool, EncodeReportsEachBadLineByOffsetAndGoesOn) {
  // The offsets count from the start of the whole input, not of the line, and point at the field
  // at fault. Changing the length of one line moves the expected numbers of those after it.
  const std::string input =
      "35=0|8=FIX.4.4\n"                                       // offset 0: 8 not first
      "8=FIX.4.4|35=0|058=x\n"                                 // 15: the bad tag at 15 + 15
      "8=FIX.4.4|35=0|58\n"                                    // 36: no '=' at 36 + 15
      "8=FIX.4.4|35=0|58=\n"                                   // 54: empty value at 54 + 15
      "8=FIX.4.4|35=0|49=A|56=B|34=1|52=20240301-09:30:00\n";  // 73: fine
  const Outcome r = run_tool({"encode"}, input);
  EXPECT_EQ(r.status, kSomeInvalid);
  EXPECT_EQ(r.err,
            "stdin:0: bad BeginString (8)\n"
            "stdin:30: bad tag\n"
            "stdin:51: tag not followed by '='\n"
            "stdin:69: empty value (tag 58)\n");
  // A refused line leaves no partial bytes behind: the output is exactly the one good message,
  // while the status still tells of the bad ones.
  EXPECT_EQ(r.out, kHeartbeat);
}

TEST(OrvoFixTool, EncodeWritesEachDataLengthFromItsData) {
  struct Case {
    const char* fields;  // after "8=FIX.4.4|35=A|"
    std::string body;    // what follows "35=A", "|" for SOH
  };
  // A "|" in an expected body stands either for SOH or for itself. In the second case hex:7c3d is
  // the two bytes "|=", so "96=|=|" is that data followed by its separator, and the length becomes
  // 2 in place of 1.
  const Case cases[] = {
      {"95=9|96=ab", "|95=2|96=ab|"},  // a length longer than its data: the fuzzer's find
      {"95=1|96=hex:7c3d", "|95=2|96=|=|"},
      {"95=x|96=ab|98=0", "|95=2|96=ab|98=0|"},
      {"95=002|96=ab", "|95=002|96=ab|"},             // right, with leading zeros: as given
      {"96=abc", "|95=3|96=abc|"},                    // put in where it was left out
      {"95=5|58=x|96=ab", "|95=5|58=x|95=2|96=ab|"},  // a length not before its data stays
  };
  for (const Case& c : cases) {
    const Outcome r = run_tool({"encode"}, std::string("8=FIX.4.4|35=A|") + c.fields + "\n");
    EXPECT_EQ(r.status, kAllValid) << c.fields << ": " << r.err;
    // Cuts off the trailer, then everything up to and including the 4 characters of "35=A". What
    // is left does not depend on BodyLength or CheckSum, so the table need not state them.
    std::string body = r.out.substr(0, r.out.rfind("10="));
    body.erase(0, body.find("35=A") + 4);
    std::replace(body.begin(), body.end(), '\x01', '|');
    EXPECT_EQ(body, c.body) << c.fields;
    // and it reads back field by field as it was meant
    EXPECT_EQ(run_tool({"print", "--oneline"}, r.out).status, kAllValid) << c.fields;
  }
  // Length 0 agrees with the empty data, yet the line is refused, since a field without a value is
  // an error for data fields as well. 96 starts at 10 + 5 + 5 = 20.
  const Outcome empty = run_tool({"encode"}, "8=FIX.4.4|35=A|95=0|96=\n");
  EXPECT_EQ(empty.status, kSomeInvalid);
  EXPECT_EQ(empty.err, "stdin:20: empty value (tag 96)\n");
}

// A data length that reaches over the trailer frames well (BodyLength and CheckSum are right),
// but the data field would swallow the CheckSum: every command refuses it.
TEST(OrvoFixTool, NoCommandReadsADataFieldPastTheBody) {
  // The 9 is chosen to end on a separator: "ab", its SOH and "10=nnn" are 2 + 1 + 6 = 9 bytes, and
  // the byte after them is the SOH that closes the message. Looking for a SOH behind the data
  // would therefore not reveal the overrun; the end of the body has to be the limit.
  const std::string body =
      "35=A\x01"
      "95=9\x01"
      "96=ab\x01";
  std::string wire =
      "8=FIX.4.4\x01"
      "9=" +
      std::to_string(body.size()) + "\x01" + body;
  unsigned sum = 0;
  for (const char c : wire) sum += static_cast<unsigned char>(c);
  // Seven characters, "10=", three digits and SOH, and the closing null fill the buffer exactly.
  char trailer[8];
  std::snprintf(trailer, sizeof trailer, "10=%03u\x01", sum % 256);
  wire += trailer;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"print", "--oneline"}, {"print"}, {"check"}}) {
    const Outcome r = run_tool(args, wire);
    EXPECT_EQ(r.status, kSomeInvalid) << args.back() << ": " << r.out;
    // print reports faults on the error stream and check on its output, so both are searched. The
    // offset is that of the data field: 10 + 5 + 5 + 5 = 25.
    EXPECT_NE((r.err + r.out).find("stdin:" + std::to_string(wire.find("96=")) + ": "),
              std::string::npos)
        << args.back() << ": " << r.err << r.out;
  }
}

// Messages with the values the one-line form must carry exactly: data fields holding SOH, "|",
// "=" and line breaks, text holding "|", text that begins with "hex:".
const char* const kOneLine[] = {
    "8=FIX.4.4|9=41|35=0|49=A|56=B|34=1|52=20240301-09:30:00|10=126",
    "8=FIX.4.4|35=A|49=A|56=B|34=1|52=20240301-09:30:00|95=5|96=hex:017c3d0a0d|98=0|108=30",
    "8=FIX.4.4|35=D|49=A|56=B|34=2|52=20240301-09:30:00|11=X|58=hex:617c62|354=2|355=hex:0a01",
    "8=FIX.4.4|35=0|49=A|56=B|34=3|52=20240301-09:30:00|58=hex:6865783a6869|93=1|89=hex:7c",
};

// Turns the corpus into wire bytes, back to back in the order of kOneLine. The tests below pair
// messages with corpus lines by position, so that order matters.
std::string encoded_corpus() {
  std::string lines;
  for (const char* line : kOneLine) lines += std::string(line) + "\n";
  const Outcome r = run_tool({"encode"}, lines);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that has a result.
  EXPECT_EQ(r.status, kAllValid) << r.err;
  return r.out;
}

TEST(OrvoFixTool, OnelineThenEncodeGivesBackTheBytes) {
  const std::string wire = encoded_corpus();
  const Outcome printed = run_tool({"print", "--oneline"}, wire);
  ASSERT_EQ(printed.status, kAllValid) << printed.err;
  // Every field in wire order, 9 and 10 included, binary and awkward values as hex.
  std::istringstream lines(printed.out);
  std::string line;
  for (const char* given : kOneLine) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.substr(0, 12), "8=FIX.4.4|9=");
    // "|10=" and three digits are 7 characters. As find gives the first match, this also shows
    // that no earlier field of the line is a 10.
    EXPECT_EQ(line.find("|10="), line.size() - 7) << line;
    std::string without_sums = line;
    // The "9=" begins at 10, right after "8=FIX.4.4|", so the count up to and including the next
    // "|" is its index less 9. For "9=41|" that "|" is at 14 and 5 characters go.
    without_sums.erase(10, line.find('|', 10) - 9);  // "9=..|"
    without_sums.erase(without_sums.rfind("|10="));
    std::string expected = given;
    // Corpus lines may leave out 9 and 10, which encode then adds. Both sides are compared without
    // them, and the byte comparison at the end of the test covers their values.
    if (expected.find("|9=") != std::string::npos) {
      expected.erase(10, expected.find('|', 10) - 9);
      expected.erase(expected.rfind("|10="));
    }
    EXPECT_EQ(without_sums, expected);
  }
  const Outcome back = run_tool({"encode"}, printed.out);
  EXPECT_EQ(back.status, kAllValid) << back.err;
  EXPECT_EQ(back.out, wire);
}

TEST(OrvoFixTool, PrintReadsRawPipedAndLineSeparatedMessagesAlike) {
  const std::string wire = encoded_corpus();
  const std::string expected = run_tool({"print", "--oneline"}, wire).out;
  std::vector<std::string> messages;
  // Cuts the wire without the tool's own splitter. A message ends 8 bytes after the SOH before its
  // CheckSum: SOH, "10=", three digits, SOH. This holds as long as no corpus value contains a SOH
  // followed by "10=". The searched literal is in two pieces since "\x0110" would run the digits
  // into the escape.
  for (std::size_t start = 0; start < wire.size();) {
    const std::size_t end = wire.find(
                                "\x01"
                                "10=",
                                start) +
                            8;
    messages.push_back(wire.substr(start, end - start));
    start = end;
  }
  ASSERT_EQ(messages.size(), std::size(kOneLine));
  // One a line, SOH separated, with CR LF.
  std::string lines;
  for (const std::string& m : messages) lines += m + "\r\n";
  EXPECT_EQ(run_tool({"print", "--oneline"}, lines).out, expected);
  // One a line with "|" for SOH, for the messages whose values hold no SOH or "|" of their own
  // but in data fields, which are taken by their length (89 holds a "|").
  std::string piped;
  std::string expected_piped;
  std::istringstream expected_lines(expected);
  std::string line;
  for (const std::string& m : messages) {
    // The expected line is read before the message may be skipped, so that lines and messages stay
    // in step.
    std::getline(expected_lines, line);
    // Skips the message with 58=a|b, whose "|" would read as a separator, and the one with 96,
    // whose own SOH the replacement would turn into "|" and so change the data. The first and the
    // last message remain.
    if (m.find("58=a") != std::string::npos || m.find("96=") != std::string::npos) continue;
    std::string text = m;
    std::replace(text.begin(), text.end(), '\x01', '|');
    piped += text + "\n";
    expected_piped += line + "\n";
  }
  const Outcome from_pipes = run_tool({"print", "--oneline"}, piped);
  EXPECT_EQ(from_pipes.err, "");
  EXPECT_EQ(from_pipes.out, expected_piped);
  EXPECT_NE(from_pipes.out.find("|89=hex:7c|"), std::string::npos);
}

TEST(OrvoFixTool, FaultsAreReportedByOffsetAndTheNextMessageIsRead) {
  std::string bad_sum = kHeartbeat;
  // The last 4 bytes are "126" and SOH, so this changes the three digits and leaves the framing
  // whole.
  bad_sum.replace(bad_sum.size() - 4, 3, "127");
  std::string bad_length = kHeartbeat;
  // The value of 9 starts at 12, after the 10 bytes of BeginString and "9=". 40 is one less than
  // the true count, so the body would end before its last SOH.
  bad_length.replace(12, 2, "40");
  const std::string input =
      "garbage\n" + bad_sum + "\n" + bad_length + kHeartbeat + kHeartbeat.substr(0, 30);
  const Outcome r = run_tool({"print", "--oneline"}, input);
  EXPECT_EQ(r.status, kSomeInvalid);
  // The messages start where the parts before them end: 8 bytes of garbage, then 63 of the
  // heartbeat and one line break give 72, and two more heartbeats give 198 for the cut-off one. A
  // bad sum is reported at its 10 field, a bad length at its 9 field, and an incomplete message at
  // its first byte.
  const std::size_t sum_at = 8;
  const std::size_t length_at = sum_at + kHeartbeat.size() + 1;
  const std::size_t tail_at = length_at + 2 * kHeartbeat.size();
  EXPECT_EQ(r.err, "stdin:" + std::to_string(sum_at + kHeartbeat.size() - 7) +
                       ": bad CheckSum (10)\n"
                       "stdin:" +
                       std::to_string(length_at + 10) +
                       ": bad BodyLength (9)\n"
                       "stdin:" +
                       std::to_string(tail_at) +
                       ": incomplete message\n"
                       "stdin: skipped 8 bytes of text outside FIX messages\n");
  // The good message after the faults is printed.
  EXPECT_EQ(r.out, "8=FIX.4.4|9=41|35=0|49=A|56=B|34=1|52=20240301-09:30:00|10=126\n");
}

TEST(OrvoFixTool, MessagesAreFoundAnywhereInALineAndTheRestIsSkippedText) {
  // "|" is one byte like the SOH it replaces, so the piped message has the same size and its
  // BodyLength stays right.
  std::string piped = kHeartbeat;
  std::replace(piped.begin(), piped.end(), '\x01', '|');
  const std::string input = "20240301-09:30:00.000123 > " + piped + "\n" +    // a "|" log line
                            "20240301-09:30:00.001 : " + kHeartbeat + "\n" +  // a raw one
                            "20240301-09:30:00.002 : Created session\n" +     // an event
                            "58=FIX is closed, 8=FIXED prices\n" +            // no start
                            "[in]" + kHeartbeat;                              // SOH, no line end
  const Outcome r = run_tool({"print", "--oneline"}, input);
  EXPECT_EQ(r.status, kAllValid) << r.err;
  const std::string line = "8=FIX.4.4|9=41|35=0|49=A|56=B|34=1|52=20240301-09:30:00|10=126\n";
  EXPECT_EQ(r.out, line + line + line);
  // The 2 are the line breaks right after the first two messages, which count as their line ends
  // and not as skipped text. Time stamps, the event line, the prices line and "[in]" do count, and
  // skipped text alone leaves the status at kAllValid.
  EXPECT_EQ(r.err, "stdin: skipped " + std::to_string(input.size() - 3 * kHeartbeat.size() - 2) +
                       " bytes of text outside FIX messages\n");
}

// Wire bytes of one-line messages, made by the tool's own encode (checked above).
std::string wire_of(const std::string& lines) {
  const Outcome r = run_tool({"encode"}, lines);
  EXPECT_EQ(r.status, kAllValid) << r.err;
  return r.out;
}

// Two party entries, each opened by a 448, the first with a nested group of its own (802=1 with
// one 523). 9, 10 and the line break are left out: encode computes the first two and callers add
// the last.
const char kOrder[] =
    "8=FIX.4.4|35=D|49=A|56=B|34=2|52=20240301-09:30:00|11=X|38=100|40=1|54=1|55=IBM|"
    "60=20240301-09:30:00|453=2|448=P1|452=1|802=1|523=S|448=P2|452=3";

TEST(OrvoFixTool, CheckStrictNamesMissingFieldsAndValuesNotInTheirEnumeration) {
  std::string order = kOrder;
  // The second order loses its 40 and gets a 54 outside the enumeration. Lacking a field does not
  // disturb the framing, as encode computes length and sum for what is there.
  order.replace(order.find("|40=1"), 5, "");
  order.replace(order.find("|54=1"), 5, "|54=Z");
  const std::string input = wire_of(std::string(kOrder) + "\n" + order + "\n");
  const Outcome lenient = run_tool({"check"}, input);
  EXPECT_EQ(lenient.out, "2 passed, 0 failed\n");
  const Outcome strict = run_tool({"check", "--strict"}, input);
  EXPECT_EQ(strict.status, kSomeInvalid);
  // The second message starts where the first ends, so the size of the first is its offset. Both
  // strict findings carry the offset of the message, not of a field, and two findings still make
  // one failed message.
  const std::string at = "stdin:" + std::to_string(wire_of(std::string(kOrder) + "\n").size());
  EXPECT_EQ(strict.out, at + ": NewOrderSingle lacks OrdType (40)\n" + at +
                            ": Side (54) is Z, none of its values\n1 passed, 1 failed\n");
}

TEST(OrvoFixTool, CheckCountsAndReportsEachInvalidMessage) {
  const std::string good = wire_of(std::string(kOrder) + "\n");
  std::string bad_sum = kHeartbeat;
  bad_sum.replace(bad_sum.size() - 4, 3, "127");
  // Frames well, but its NoPartyIDs says 2 and holds one entry.
  const std::string miscounted = wire_of(
      "8=FIX.4.4|35=D|49=A|56=B|34=3|52=20240301-09:30:00|11=X|38=1|40=1|54=1|55=IBM|"
      "60=20240301-09:30:00|453=2|448=P1\n");
  const std::string input = good + bad_sum + kHeartbeat + miscounted;
  const Outcome r = run_tool({"check"}, input);
  EXPECT_EQ(r.status, kSomeInvalid);
  const std::size_t bad_at = good.size();
  // The miscounted order comes after the heartbeat with the bad sum and the good one, both 63
  // bytes long. Its fault is placed at the 453 that states the wrong count, not where the second
  // entry should have been.
  const std::size_t miscounted_at = bad_at + 2 * kHeartbeat.size();
  EXPECT_EQ(r.out, "stdin:" + std::to_string(bad_at + kHeartbeat.size() - 7) +
                       ": bad CheckSum (10)\n"
                       "stdin:" +
                       std::to_string(miscounted_at + miscounted.find("453=")) +
                       ": repeating group entries do not match the count (tag 453)\n"
                       "2 passed, 2 failed\n");
  // For check the findings are the result and go to the output stream; the error stream stays
  // empty even when messages fail.
  EXPECT_EQ(r.err, "");

  // "-" names the standard input explicitly and gives the same as no FILE at all.
  const Outcome clean = run_tool({"check", "-"}, good + kHeartbeat);
  EXPECT_EQ(clean.status, kAllValid);
  EXPECT_EQ(clean.out, "2 passed, 0 failed\n");
}

TEST(OrvoFixTool, CheckTakesTheDecodingChoices) {
  // An order with a user-defined field in its first of two party entries, one with an unknown
  // 3000, and a type FIX 4.4 does not have.
  const std::string head = "8=FIX.4.4|35=D|49=A|56=B|34=3|52=20240301-09:30:00|11=X|";
  // 5001 stands between the members of the first entry and the second 448. By default an unknown
  // tag ends the group, so one entry is found where 453 says 2. With unknown fields kept in groups
  // both entries are read.
  const std::string in_entry =
      wire_of(head + "453=2|448=P1|447=D|452=1|5001=DESK|448=P2|447=D|452=3\n");
  const std::string unknown = wire_of(head + "3000=Y\n");
  const std::string type = wire_of("8=FIX.4.4|35=U9|49=A|56=B|34=3|52=20240301-09:30:00\n");
  struct Case {
    const char* option;  // null for none
    // A reference to one of the strings above, which therefore have to outlive the table.
    const std::string& wire;
    const char* out;  // after the byte offset, for a failure
  };
  // Tags from 5000 to 9999 are FIX's user-defined range, so the two refusing options differ: 5001
  // is caught by the one for user-defined fields, while 3000 passes it and needs the one for
  // unknown fields. Where 5001 is refused, that is reported and not the group count it would
  // otherwise upset.
  const Case cases[] = {
      {nullptr, in_entry, ": repeating group entries do not match the count (tag 453)"},
      {"--unknown-fields-stay-in-groups", in_entry, nullptr},
      {"--refuse-user-defined-fields", in_entry, ": field the dictionary does not know (tag 5001)"},
      {nullptr, unknown, nullptr},
      {"--refuse-unknown-fields", unknown, ": field the dictionary does not know (tag 3000)"},
      {"--refuse-user-defined-fields", unknown, nullptr},
      {nullptr, type, nullptr},
      {"--refuse-unknown-messages", type, ": message type the dictionary does not know (tag 35)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"check"};
    if (c.option != nullptr) args.emplace_back(c.option);
    const Outcome r = run_tool(args, c.wire);
    const std::string name =
        std::string(c.option != nullptr ? c.option : "defaults") + ": " + c.wire;
    EXPECT_EQ(r.status, c.out == nullptr ? kAllValid : kSomeInvalid) << name;
    if (c.out != nullptr) {
      EXPECT_NE(r.out.find(c.out), std::string::npos) << name << r.out;
    }
  }
  EXPECT_EQ(first_line(run_tool({"encode", "--refuse-unknown-fields"}).err),
            "orvo-fix: unknown option '--refuse-unknown-fields' for encode");
}

TEST(OrvoFixTool, PrintWritesTheLibrarysRendering) {
  const std::string wire = wire_of(std::string(kOrder) + "\n");
  UniversalMessage decoded;
  // Decodes through the library directly, so the expected text does not come from the tool under
  // test.
  ASSERT_TRUE(orvo::fix::decode(wire, decoded));
  std::ostringstream rendering;
  decoded.printState(rendering);
  const Outcome r = run_tool({"print"}, wire + wire);
  EXPECT_EQ(r.status, kAllValid) << r.err;
  // Two messages must give the rendering twice with nothing added between them. The check after it
  // makes sure that the rendering holds the nested group, which equality alone would not show.
  EXPECT_EQ(r.out, rendering.str() + rendering.str());
  EXPECT_NE(r.out.find("field: 802 = list"), std::string::npos) << r.out;
}

TEST(OrvoFixTool, NamesAreTheDictionarysInWireOrderWithGroupsIndented) {
  // Over FIXT.1.1 an application message's groups are FIX 5.0 SP2's; an unknown tag stays bare.
  const std::string body =
      "35=8|1128=9|49=A|56=B|34=2|52=20240301-09:30:00|37=O|39=2|453=2|448=BRK|452=1|802=1|523=S|"
      "448=X|5000=u|";
  // The size is taken while the separators are still "|", which is the same number as with SOH.
  // The sum is then built over the wire bytes, after the replacement, because "|" and SOH have
  // different values.
  std::string piped = "8=FIXT.1.1|9=" + std::to_string(body.size()) + "|" + body;
  std::replace(piped.begin(), piped.end(), '|', '\x01');
  unsigned sum = 0;
  for (const char c : piped) sum += static_cast<unsigned char>(c);
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "10=%03u\x01", sum % 256);
  const Outcome r = run_tool({"print", "--names"}, piped + checksum);
  ASSERT_EQ(r.status, kAllValid) << r.err;
  // Each level of nesting indents by two spaces, so 523 in the group inside a party entry gets
  // four. 5000 is unknown to the dictionary: it ends the party group and stands unindented and
  // without a name. An empty line closes the message.
  const std::string expected =
      "BeginString(8)=FIXT.1.1\nBodyLength(9)=" + std::to_string(body.size()) +
      "\nMsgType(35)=EXECUTION_REPORT(8)\nApplVerID(1128)=FIX50_SP2(9)\nSenderCompID(49)=A\n"
      "TargetCompID(56)=B\nMsgSeqNum(34)=2\nSendingTime(52)=20240301-09:30:00\n"
      "OrderID(37)=O\nOrdStatus(39)=FILLED(2)\nNoPartyIDs(453)=2\n  PartyID(448)=BRK\n"
      "  PartyRole(452)=EXECUTING_FIRM(1)\n  NoPartySubIDs(802)=1\n    PartySubID(523)=S\n"
      "  PartyID(448)=X\n5000=u\nCheckSum(10)=" +
      std::string(checksum + 3, 3) + "\n\n";
  EXPECT_EQ(r.out, expected);
}

TEST(OrvoFixTool, DictFileDecidesTheGroups) {
  if (!orvo::fix::Dictionary::can_load_xml()) GTEST_SKIP() << "this build reads no XML";
  // A venue dictionary whose orders have no repeating groups: 448 repeated is then an error.
  const std::string path = ::testing::TempDir() + "orvo_fix_tool_venue.xml";
  {
    // The inner block closes the file, so that all of it is written before the tool opens it.
    std::ofstream venue(path, std::ios::binary);
    venue << "<fix type=\"FIX\" major=\"4\" minor=\"4\">\n"
             " <header><field name=\"BeginString\" required=\"Y\"/>"
             "<field name=\"BodyLength\" required=\"Y\"/>"
             "<field name=\"MsgType\" required=\"Y\"/></header>\n"
             " <trailer><field name=\"CheckSum\" required=\"Y\"/></trailer>\n"
             " <messages><message name=\"NewOrderSingle\" msgtype=\"D\" msgcat=\"app\">"
             "<field name=\"ClOrdID\" required=\"Y\"/></message></messages>\n"
             " <components/>\n"
             " <fields><field number=\"8\" name=\"BeginString\" type=\"STRING\"/>"
             "<field number=\"9\" name=\"BodyLength\" type=\"LENGTH\"/>"
             "<field number=\"35\" name=\"MsgType\" type=\"STRING\"/>"
             "<field number=\"10\" name=\"CheckSum\" type=\"STRING\"/>"
             "<field number=\"11\" name=\"ClOrdID\" type=\"STRING\"/></fields>\n"
             "</fix>\n";
  }
  const std::string wire = wire_of(std::string(kOrder) + "\n");
  // The same bytes pass with the dictionary ORVO_FIX44_XML names, so the failure below is due to
  // the venue file alone.
  EXPECT_EQ(run_tool({"check", "--dict", ORVO_FIX44_XML}, wire).out, "1 passed, 0 failed\n");
  const Outcome venue = run_tool({"check", "--dict", path}, wire);
  EXPECT_EQ(venue.status, kSomeInvalid);
  // Without a group to belong to, the two 448 are plain fields of the order, and the second is a
  // repeat.
  EXPECT_NE(venue.out.find(": tag repeated outside a repeating group (tag 448)\n"),
            std::string::npos)
      << venue.out;

  // The temporary stream is closed at the end of the statement. It leaves a file that breaks off
  // inside an attribute.
  std::ofstream(path, std::ios::binary) << "<fix>\n<fields>\n<field number=";
  const Outcome broken = run_tool({"print", "--dict", path}, wire);
  EXPECT_EQ(broken.status, kUsageError);
  // A dictionary that cannot be parsed is a usage error that names the file, and the valid message
  // on the input is not printed.
  EXPECT_EQ(broken.err.rfind("orvo-fix: " + path + ":", 0), 0u) << broken.err;
  EXPECT_EQ(broken.out, "");
  std::remove(path.c_str());
}

// The operator's look at a session store: check names each fault by file and byte and changes
// nothing; repair keeps what is whole, after which the store checks whole and opens.
TEST(OrvoFixTool, StoreCheckAndRepairTellWhatIsDamaged) {
  const std::string dir = ::testing::TempDir() + "orvo_fix_tool_store";
  // Removes what an earlier, aborted run may have left, since old records would change the counts
  // below.
  std::filesystem::remove_all(dir);
  {
    // The block ends the store's life before its files are read and altered. The next numbers are
    // 3 out and 5 in, two different values, so a mix-up of the two would show.
    orvo::fix::transport::FileStore store(dir, "FIX.4.4-A-B");
    store.save(1, "first");
    store.save(2, "second");
    store.setNextSenderSeq(3);
    store.setNextTargetSeq(5);
  }
  const std::string body = (std::filesystem::path(dir) / "FIX.4.4-A-B.body").string();
  std::string bytes;
  {
    std::ifstream in(body, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t second = bytes.find("second");
  // A change of one letter keeps the record's length, so nothing but the checksum can give it
  // away.
  bytes[second] = 'S';
  std::ofstream(body, std::ios::binary | std::ios::trunc) << bytes;

  const Outcome check = run_tool({"store", "check", dir});
  EXPECT_EQ(check.status, kSomeInvalid) << check.err;
  // The inner rfind gives the line break just before the data, the outer one the break before that
  // line; one further is the start of the record. Were there no earlier break, npos + 1 would wrap
  // to 0, the start of the file.
  const std::size_t record = bytes.rfind('\n', bytes.rfind('\n', second) - 1) + 1;
  EXPECT_EQ(check.out, "FIX.4.4-A-B: damaged\n  " + body + " at byte " + std::to_string(record) +
                           ": a record that does not match its checksum\n");
  const Outcome repair = run_tool({"store", "repair", dir});
  EXPECT_EQ(repair.status, kAllValid) << repair.err;
  // The damaged second message is dropped, but the numbers stay at 3 and 5: the next one sent must
  // not reuse the number of the lost message.
  EXPECT_NE(repair.out.find("rewritten: 1 message kept, next out 3, next in 5"), std::string::npos)
      << repair.out;
  EXPECT_EQ(run_tool({"store", "check", dir}).out,
            "FIX.4.4-A-B: whole: 1 message, next out 3, next in 5\n");
  // A second repair finds nothing to do and says so, which shows that repairing a whole store is
  // harmless to repeat.
  EXPECT_EQ(run_tool({"store", "repair", dir}).out, "FIX.4.4-A-B: whole, left as it is\n");

  // Missing command, missing DIR, unknown command, one DIR too many, a next number of 0, and a
  // directory that does not exist.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"store"},
           {"store", "check"},
           {"store", "fix", dir},
           {"store", "check", dir, dir},
           {"store", "repair", "--next-in", "0", dir},
           {"store", "check", (std::filesystem::path(dir) / "none").string()}}) {
    const Outcome r = run_tool(args);
    EXPECT_EQ(r.status, kUsageError) << args.size() << ": " << r.err;
    EXPECT_EQ(r.err.rfind("orvo-fix: ", 0), 0u) << r.err;
  }
  std::filesystem::remove_all(dir);
}

// A BodyLength no message has is a fault at once, not a wait for the stream's end.
TEST(InputSplitter, AnAbsurdBodyLengthIsNotWaitedFor) {
  InputSplitter splitter;
  splitter.feed(
      "8=FIX.4.4\x01"
      "9=999999999\x01"
      "35=0\x01");
  InputMessage m;
  // next() has a result although finish() was not called, so the fault comes from the length
  // itself and not from the end of the input.
  ASSERT_TRUE(splitter.next(m));
  EXPECT_EQ(m.error.error, orvo::fix::Error::message_too_large);
  // The line break ends the refused message's line. The next result is the heartbeat itself, with
  // no report in between for what was left of that line.
  splitter.feed("\n" + kHeartbeat);
  ASSERT_TRUE(splitter.next(m));
  // An error object converts to true when there is no error. The same InputMessage is filled again
  // here, so a success must also clear the earlier error.
  EXPECT_TRUE(m.error) << m.error.reason();
  EXPECT_EQ(m.wire, kHeartbeat);
}

// The splitter's results for input fed in two pieces cut at every byte are those of the whole.
TEST(InputSplitter, InputCutAnywhereSplitsTheSame) {
  std::string piped = kHeartbeat;
  std::replace(piped.begin(), piped.end(), '\x01', '|');
  // Garbage, a raw message on its line, the same with "|", two raw back to back, and a "|" line
  // whose data value holds "|" and a line break, cut off after its CheckSum's "1".
  const std::string input = "x\n" + kHeartbeat + "\n" + piped + "\n" + kHeartbeat + kHeartbeat +
                            "8=FIX.4.4|95=2|96=|\n|10=1";
  // Runs the pieces through a fresh splitter and writes each result as text: offset, then the
  // skipped count or the reason, then the wire bytes. Two runs can then be compared as plain
  // lists.
  auto split = [](const std::vector<std::string_view>& pieces) {
    InputSplitter splitter;
    std::vector<std::string> found;
    InputMessage m;
    auto take = [&] {
      // One piece can complete several messages, so next() is called until it has no more.
      while (splitter.next(m)) {
        found.push_back(std::to_string(m.offset) + " " +
                        (m.skipped != 0 ? "skipped " + std::to_string(m.skipped) + " "
                                        : std::string(m.error.reason()) + " ") +
                        m.wire);
      }
    };
    for (std::string_view piece : pieces) {
      splitter.feed(piece);
      take();
    }
    // finish() tells the splitter that nothing more will come; the cut-off last message can be
    // reported only after it, hence the second take().
    splitter.finish();
    take();
    return found;
  };
  const std::vector<std::string> whole = split({input});
  ASSERT_EQ(whole.size(), 6u);
  EXPECT_EQ(whole[0], "0 skipped 2 ");
  const std::string heartbeat_ok = " no error " + kHeartbeat;
  EXPECT_EQ(whole[1], "2" + heartbeat_ok);
  // Each line break after a message adds one to the offsets: 2 + 63 + 1 = 66 here, and 193 for
  // whole[4], which follows whole[3] with no break between.
  EXPECT_EQ(whole[2], std::to_string(3 + kHeartbeat.size()) + heartbeat_ok);
  EXPECT_EQ(whole[4], std::to_string(4 + 3 * kHeartbeat.size()) + heartbeat_ok);
  // Leaves out the offset. In the wire bytes the separators have become SOH, while the "|" inside
  // the data of 96 is kept because its length covers it, and the unfinished last field is closed
  // with a SOH.
  EXPECT_EQ(whole[5].substr(whole[5].find(' ')),
            " BodyLength (9) is not the second field 8=FIX.4.4\x01"
            "95=2\x01"
            "96=|\n\x01"
            "10=1\x01");
  const std::string_view all(input);
  // Both ends are included, so an empty first piece and an empty last piece are tried as well.
  for (std::size_t cut = 0; cut <= input.size(); ++cut)
    ASSERT_EQ(split({all.substr(0, cut), all.substr(cut)}), whole) << "cut at " << cut;
}

}  // namespace
}  // namespace orvo_fix_tool
