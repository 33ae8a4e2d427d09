// QuickFIX-format files of every version load: jspurefix's FIX 4.2, FIX 4.4 and FIX 5.0 SP2 (the
// latter under FIXT.1.1, which carries it) with their enumerations, and FIXT.1.1's transport and
// application files together; a fault in either names its file and line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fix/jspurefix_files.h"
#include "orvo/fix/dictionary.h"

namespace orvo_test {
namespace {

using orvo::fix::Dictionary;
using orvo::fix::DictionaryResult;

// Checks dictionary loading from XML by two routes: one file holding everything, and a transport
// and application pair joined by load_files. The first test takes the built-in dictionaries as its
// yardstick, while the second writes two tiny files of its own and then breaks one of them. In
// both, the result is tested as a bool before its dictionary is read, and on failure its error and
// line say where loading stopped.
TEST(XmlDictionaries, JspurefixFilesOfEveryVersionLoadWithTheirValues) {
  const std::string dir = ::testing::TempDir();
  struct Case {
    std::string path;
    const char* begin_string;
    const Dictionary& builtin;
  };
  const Case cases[] = {{jspurefix_file("FIX42.xml"), "FIX.4.2", Dictionary::fix42()},
                        {jspurefix_file("FIX44.xml"), "FIX.4.4", Dictionary::fix44()},
                        {jspurefix_fix50sp2(dir), "FIXT.1.1", Dictionary::fix50sp2()}};
  for (const Case& c : cases) {
    // An empty path skips the whole test, not just this row, because GTEST_SKIP returns from the
    // function; the rows after it are then not tried.
    if (c.path.empty()) GTEST_SKIP() << jspurefix_missing();
    const DictionaryResult r = Dictionary::load_file(c.path);
    ASSERT_TRUE(r) << r.error << " at line " << r.line;
    EXPECT_EQ(r.dictionary.begin_string(), c.begin_string);
    EXPECT_EQ(r.dictionary.value_name(54, "1"), "BUY") << c.begin_string;
    EXPECT_EQ(r.dictionary.value_name(39, "2"), "FILLED") << c.begin_string;
    // Every application message type of the built-in is in the other reading too.
    for (const orvo::fix::Layout* m : c.builtin.messages()) {
      // The check runs one way: a message type found only in the loaded file passes, and admin
      // messages are not compared.
      if (!m->admin()) {
        EXPECT_NE(r.dictionary.message(m->msg_type()), nullptr) << m->msg_type();
      }
    }
  }
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file,
// so a load that follows reads the full text. Opening it also truncates, so a second write to the
// same path replaces the first.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

TEST(XmlDictionaries, FixtTransportAndApplicationFilesMakeOneDictionary) {
  if (!Dictionary::can_load_xml()) GTEST_SKIP() << "no XML loader in this build";
  const std::string dir = ::testing::TempDir();
  // The process id in the names keeps test runs that share the temp directory from overwriting
  // each other's files.
  const std::string mine = std::to_string(getpid());
  const std::string transport = dir + "/orvo-FIXT11-" + mine + ".xml";
  const std::string application = dir + "/orvo-FIX50SP2-" + mine + ".xml";
  // ApplVerID (1128) and its value 9 are declared here and not in the application file, so finding
  // them later shows that the transport's header and fields were merged in.
  write(transport,
        "<fix type='FIXT' major='1' minor='1'>\n"
        " <header><field name='BeginString' required='Y'/><field name='BodyLength' required='Y'/>"
        "<field name='MsgType' required='Y'/><field name='ApplVerID' required='N'/></header>\n"
        " <trailer><field name='CheckSum' required='Y'/></trailer>\n"
        " <messages><message name='Heartbeat' msgtype='0' msgcat='admin'/></messages>\n"
        " <fields><field number='8' name='BeginString' type='STRING'/>"
        "<field number='9' name='BodyLength' type='LENGTH'/>"
        "<field number='35' name='MsgType' type='STRING'/>"
        "<field number='10' name='CheckSum' type='STRING'/>"
        "<field number='1128' name='ApplVerID' type='STRING'><value enum='9' "
        "description='FIX50SP2'/></field></fields>\n"
        "</fix>\n");
  // The header and trailer are empty, so the joined dictionary has to take its header tags from
  // the transport.
  write(application,
        "<fix type='FIX' major='5' minor='0' servicepack='2'>\n"
        " <header/><trailer/>\n"
        " <messages><message name='NewOrderSingle' msgtype='D' msgcat='app'>"
        "<field name='ClOrdID' required='Y'/><group name='NoPartyIDs' required='N'>"
        "<field name='PartyID' required='N'/></group></message></messages>\n"
        " <components/>\n"
        " <fields><field number='11' name='ClOrdID' type='STRING'/>"
        "<field number='453' name='NoPartyIDs' type='NUMINGROUP'/>"
        "<field number='448' name='PartyID' type='STRING'/></fields>\n"
        "</fix>\n");
  const DictionaryResult r = Dictionary::load_files(transport, application);
  ASSERT_TRUE(r) << r.error << " at line " << r.line;
  EXPECT_EQ(r.dictionary.begin_string(), "FIXT.1.1");
  EXPECT_TRUE(r.dictionary.is_header_tag(1128));
  EXPECT_EQ(r.dictionary.value_name(1128, "9"), "FIX50SP2");
  ASSERT_NE(r.dictionary.message("D"), nullptr);
  // A non-null group shows that 453 was read as a repeating group, not as a plain field.
  EXPECT_NE(r.dictionary.message("D")->find(453)->group, nullptr);
  EXPECT_EQ(r.dictionary.message("0"), nullptr) << "the transport's messages stay out";
  // Alone, the application file is FIX 5.0 SP2 over FIXT.1.1 too.
  EXPECT_EQ(Dictionary::load_file(application).dictionary.begin_string(), "FIXT.1.1");

  // Field Nope has no definition and the elements are never closed, so this text cannot load,
  // while the application file is still good.
  write(transport, "<fix type='FIXT' major='1' minor='1'>\n <header>\n  <field name='Nope'/>\n");
  const DictionaryResult bad = Dictionary::load_files(transport, application);
  EXPECT_FALSE(bad);
  // rfind with position 0 can match only at the start, so this is a prefix test: the message must
  // open with the path of the faulty file of the two.
  EXPECT_EQ(bad.error.rfind(transport + ": ", 0), 0u) << bad.error;
  EXPECT_GT(bad.line, 0u);
  std::remove(transport.c_str());
  std::remove(application.c_str());
}

}  // namespace
}  // namespace orvo_test
