// UniversalMessage: the type and session identifier fields, and the group operations it passes on.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "orvo/message.h"

namespace {

TEST(UniversalMessage, PublishesItsTags) {
  EXPECT_STREQ(IMessage::TAG_SID, "SID");
  EXPECT_STREQ(UniversalMessage::TAG_MSGTYPE, "35");
  EXPECT_STREQ(IMessage::TAG_RID, "RID");
  EXPECT_STREQ(IMessage::TAG_PING, "U21");
  EXPECT_STREQ(IMessage::TAG_IMESSAGE, "IMessage");
}

TEST(UniversalMessage, TypeAndSessionAreOrdinaryFields) {
  UniversalMessage m("S1", "D");
  EXPECT_EQ(m.size(), 2u);
  EXPECT_STREQ(m.getSessionId(), "S1");
  EXPECT_STREQ(m.getMsgType(), "D");
  EXPECT_STREQ(m.getValueString("35"), "D");
  EXPECT_STREQ(m.getFirst()->getName(), "35");
  EXPECT_STREQ(m.getNext()->getName(), "SID");
  EXPECT_EQ(m.getNext(), nullptr);

  EXPECT_TRUE(m.setMsgType("8"));
  EXPECT_STREQ(m.getMsgType(), "8");
  EXPECT_EQ(m.size(), 2u);
  m.setValueInt("35", 5);  // only the text setter replaces
  EXPECT_STREQ(m.getMsgType(), "8");
  EXPECT_TRUE(m.setSessionId(nullptr));
  EXPECT_EQ(m.getSessionId(), nullptr);
  EXPECT_EQ(m.size(), 2u);
}

TEST(UniversalMessage, NullConstructorArgumentsAddNothing) {
  const UniversalMessage none(nullptr, nullptr);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.getMsgType(), nullptr);
  const UniversalMessage typeOnly(nullptr, "D");
  EXPECT_EQ(typeOnly.size(), 1u);
  EXPECT_EQ(typeOnly.getSessionId(), nullptr);

  UniversalMessage m;
  EXPECT_TRUE(m.setMsgType(nullptr));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.getMsgType(), nullptr);
  UniversalMessage untyped;
  untyped.setValueInt("35", 5);
  EXPECT_STREQ(untyped.getMsgType(), "5");
}

TEST(UniversalMessage, PassesGroupOperationsThrough) {
  UniversalFieldGroupList list;
  const UniversalField field("58", "text");
  UniversalMessage m;
  m.setValue("453", &list);
  m.setValueLong("7001", 5000000000LL);
  m.setValueDouble("44", 1.5);
  m.setValueBinary("95", "ab", 2);
  m.putField(&field);
  EXPECT_NE(m.getValueList("453"), nullptr);
  EXPECT_EQ(m.getValueLong("7001"), 5000000000LL);
  EXPECT_EQ(m.getValueDouble("44"), 1.5);
  EXPECT_EQ(m.getValueInt("44"), 1);
  int size = 0;
  EXPECT_NE(m.getValueBinary("95", size), nullptr);
  EXPECT_EQ(size, 2);
  EXPECT_STREQ(m.getField("58")->getValueString(), "text");
  EXPECT_EQ(m.size(), 5u);
  EXPECT_EQ(m.getGroup().size(), 5u);
}

TEST(UniversalMessage, CopiesAreIndependent) {
  UniversalMessage source("S1", "D");
  UniversalMessage copy(source);
  UniversalMessage assigned;
  assigned = source;
  source.setMsgType("F");
  source.setSessionId("S2");
  for (const UniversalMessage* m : {&copy, &assigned}) {
    EXPECT_STREQ(m->getMsgType(), "D");
    EXPECT_STREQ(m->getSessionId(), "S1");
  }
  UniversalMessage& self = copy;
  copy = self;
  EXPECT_STREQ(copy.getMsgType(), "D");

  UniversalFieldGroup group;
  group.setValue("35", "A");
  const UniversalMessage fromGroup(group);
  group.setValue("35", "B");
  EXPECT_STREQ(fromGroup.getMsgType(), "A");
}

// A message built from its parts: a text (short, or long enough to be held outside the field),
// a number, a binary value and a list whose entries hold a text each.
UniversalMessage built(const char* text, int number, const char* bytes,
                       std::initializer_list<const char*> entries) {
  UniversalMessage m(nullptr, "D");
  m.setValue("58", text);
  m.setValueInt("38", number);
  m.setValueBinary("96", bytes, 3);
  UniversalFieldGroupList list;
  for (const char* e : entries) {
    UniversalFieldGroup entry;
    entry.setValue("448", e);
    list.put(&entry);
  }
  m.setValue("453", &list);
  return m;
}

TEST(UniversalMessage, AnAssignmentInPlaceMakesTheSameCopyAsAnyAssignment) {
  const std::string long_text(100, 'y');
  const UniversalMessage sources[] = {
      built("a", 1, "abc", {"P", "Q"}),
      built("b", 2, "a\0c", {"R", "S"}),               // the same shape, other values
      built(long_text.c_str(), 3, "xyz", {"T", "U"}),  // a text outside its field
      built("c", 4, "abc", {"V"}),                     // an entry fewer
      built("d", 5, "abc", {"W", "X"}),
  };
  UniversalMessage other_shape(nullptr, "D");
  other_shape.setValue("59", "0");
  UniversalMessage target;
  for (int round = 0; round < 2; ++round) {
    for (const UniversalMessage& source : sources) {
      target.assignInPlace(source);
      UniversalMessage copy;
      copy = source;
      EXPECT_EQ(target.toString(), copy.toString());
      int size = 0;
      const void* bytes = target.getValueBinary("96", size);
      ASSERT_EQ(size, 3);
      EXPECT_EQ(std::memcmp(bytes, source.getValueBinary("96", size), 3), 0);
      // Cursors as in a copy: on the first field and the first entry.
      EXPECT_STREQ(target.getNext()->getName(), copy.getNext()->getName());
      EXPECT_STREQ(target.getValueList("453")->getNext()->getValueString("448"),
                   copy.getValueList("453")->getNext()->getValueString("448"));
      // Independent of the source.
      EXPECT_NE(target.getValueString("58"), source.getValueString("58"));
    }
    target.assignInPlace(other_shape);
    EXPECT_EQ(target.toString(), other_shape.toString());
  }
  target.assignInPlace(target);
  EXPECT_EQ(target.toString(), other_shape.toString());
}

}  // namespace
