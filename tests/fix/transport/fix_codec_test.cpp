// The session layer's codec picks each version's dictionary: over FIXT.1.1 the session one for
// session messages and FIX 5.0 SP2's for application messages, whose groups it then knows.
#include <gtest/gtest.h>

#include <string>

#include "session/fix_codec.h"

namespace orvo::fix::transport {
namespace {

TEST(FixCodec, EachVersionsGroupsGoBothWays) {
  struct Case {
    const char* begin_string;
    const char* msg_type;
    const char* count_tag;
    const char* delimiter;
  };
  for (const Case& c : {Case{"FIX.4.2", "D", "78", "79"}, Case{"FIX.4.4", "D", "453", "448"},
                        Case{"FIXT.1.1", "D", "453", "448"}, Case{"FIXT.1.1", "A", "384", "372"}}) {
    FixCodec codec(c.begin_string);
    UniversalMessage m(nullptr, c.msg_type);
    m.setValue("8", c.begin_string);
    m.setValue("35", c.msg_type);
    UniversalFieldGroup entry;
    entry.setValue(c.delimiter, "X");
    UniversalFieldGroupList list;
    list.put(&entry);
    m.setValue(c.count_tag, &list);
    std::string wire;
    const Result encoded = codec.encode(m, wire);
    ASSERT_TRUE(encoded) << c.begin_string << ' ' << c.msg_type << ' '
                         << SessionLayer::describe(encoded);
    UniversalMessage back;
    const Result decoded = codec.decode(wire, back);
    ASSERT_TRUE(decoded) << c.begin_string << ' ' << c.msg_type << ' '
                         << SessionLayer::describe(decoded);
    ASSERT_NE(back.getValueList(c.count_tag), nullptr) << c.begin_string << ' ' << c.msg_type;
    EXPECT_EQ(back.getValueList(c.count_tag)->size(), 1);
  }
}

}  // namespace
}  // namespace orvo::fix::transport
