// UniversalFieldGroupList: order, the wrapping cursor, what put accepts, and deep copies.
#include <gtest/gtest.h>

#include "common/stub_message.h"
#include "orvo/message.h"

namespace {

UniversalFieldGroup groupWith(const char* text) {
  UniversalFieldGroup g;
  g.setValue("448", text);
  return g;
}

const char* textOf(const IFieldGroup* group) {
  return group == nullptr ? nullptr : group->getValueString("448");
}

// An IFieldGroup of another implementation, which put refuses.
class ForeignGroup : public orvo_test::StubGroup {};

TEST(UniversalFieldGroupList, WalksInOrderAndWrapsAround) {
  UniversalFieldGroupList list;
  EXPECT_EQ(list.getFirst(), nullptr);
  EXPECT_EQ(list.getNext(), nullptr);
  EXPECT_EQ(list.getNext(), nullptr);
  for (const char* text : {"G1", "G2", "G3"}) {
    const UniversalFieldGroup g = groupWith(text);
    list.put(&g);
  }
  EXPECT_EQ(list.size(), 3);
  EXPECT_STREQ(textOf(list.getNext()), "G1");  // from the end position to the first group
  EXPECT_STREQ(textOf(list.getFirst()), "G1");
  EXPECT_STREQ(textOf(list.getNext()), "G2");
  EXPECT_STREQ(textOf(list.getNext()), "G3");
  EXPECT_EQ(list.getNext(), nullptr);
  EXPECT_STREQ(textOf(list.getNext()), "G1");

  // groupAt: the same groups by place, the cursor left alone.
  list.getFirst();
  EXPECT_STREQ(textOf(list.groupAt(2)), "G3");
  EXPECT_EQ(list.groupAt(3), nullptr);
  EXPECT_STREQ(textOf(list.getNext()), "G2");

  const UniversalFieldGroupList copy(list);  // a copy's cursor stands on its first group
  EXPECT_STREQ(textOf(copy.getNext()), "G2");
  EXPECT_STREQ(textOf(copy.groupAt(0)), "G1");
  UniversalFieldGroupList assigned;
  assigned = list;
  EXPECT_STREQ(textOf(assigned.getNext()), "G2");
}

TEST(UniversalFieldGroupList, PutCopiesWhatItIsGiven) {
  UniversalFieldGroupList list;
  UniversalFieldGroup g = groupWith("A");
  list.put(&g);
  list.put(&g);
  g.setValue("448", "B");
  list.put(nullptr);
  ASSERT_EQ(list.size(), 2);
  const IFieldGroup* first = list.getFirst();
  const IFieldGroup* second = list.getNext();
  EXPECT_NE(first, second);
  EXPECT_STREQ(textOf(first), "A");
  EXPECT_STREQ(textOf(second), "A");

  list.put(first);  // a group of the list itself
  for (int i = 0; i < 100; ++i) list.put(&g);
  EXPECT_EQ(list.getFirst(), first);  // appending moves no stored group
  EXPECT_STREQ(textOf(first), "A");
  EXPECT_EQ(list.size(), 103);
}

TEST(UniversalFieldGroupList, PutTakesAMessagesFields) {
  UniversalMessage message("S1", "D");
  message.setValueInt("38", 100);
  UniversalFieldGroupList list;
  list.put(&message);
  message.setMsgType("F");
  const IFieldGroup* copy = list.getFirst();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(dynamic_cast<const UniversalFieldGroup*>(copy), nullptr);
  EXPECT_EQ(copy->size(), 3u);
  EXPECT_STREQ(copy->getValueString("35"), "D");
  EXPECT_STREQ(copy->getValueString("SID"), "S1");
  EXPECT_EQ(copy->getValueInt("38"), 100);
}

TEST(UniversalFieldGroupList, RefusesForeignGroups) {
  UniversalFieldGroupList list;
  const ForeignGroup foreign;
  try {
    list.put(&foreign);
    FAIL() << "expected AssertExceptionKV*";
  } catch (AssertExceptionKV* e) {
    delete e;
  }
  EXPECT_EQ(list.size(), 0);
  EXPECT_EQ(list.getFirst(), nullptr);
}

TEST(UniversalFieldGroupList, CopiesShareNothing) {
  UniversalFieldGroupList source;
  const UniversalFieldGroup g = groupWith("A");
  source.put(&g);
  UniversalFieldGroupList copy(source);
  source.put(&g);
  EXPECT_EQ(copy.size(), 1);
  EXPECT_NE(copy.getFirst(), source.getFirst());

  UniversalFieldGroupList& self = copy;
  copy = self;
  EXPECT_EQ(copy.size(), 1);
  copy = source;
  EXPECT_EQ(copy.size(), 2);
  copy = UniversalFieldGroupList();
  EXPECT_EQ(copy.size(), 0);
  EXPECT_EQ(copy.getNext(), nullptr);
}

}  // namespace
