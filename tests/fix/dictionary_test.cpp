#include <gtest/gtest.h>

#include "orvo/fix/dictionary.h"

namespace orvo::fix {
namespace {

TEST(Dictionary, BuilderMakesNestedGroupsWithDelimiterFirst) {
  DictionaryBuilder b("FIX.4.4");
  b.field(453, "NoPartyIDs", FieldType::num_in_group)
      .field(448, "PartyID", FieldType::string)
      .field(95, "RawDataLength", FieldType::length)
      .field(96, "RawData", FieldType::data);
  b.component("Parties")
      .group(453)
      .member(448)
      .member(447)
      .group(802)
      .member(523)
      .end_group()
      .end_group()
      .end();
  b.message("D", "NewOrderSingle").member(11, true).use("Parties").end();
  const DictionaryResult made = b.build();
  ASSERT_TRUE(made) << made.error;
  const Dictionary& d = made.dictionary;
  EXPECT_EQ(d.begin_string(), "FIX.4.4");
  EXPECT_EQ(d.length_tag_of(96), 95);
  EXPECT_EQ(d.data_tag_of(95), 96);
  const Layout* order = d.message("D");
  ASSERT_NE(order, nullptr);
  const Member* parties = order->find(453);
  ASSERT_NE(parties, nullptr);
  ASSERT_NE(parties->group, nullptr);
  EXPECT_EQ(parties->group->delimiter(), 448);
  EXPECT_EQ(parties->group->count_tag(), 453);
  EXPECT_TRUE(order->is_nested_only(523));
  EXPECT_FALSE(order->is_nested_only(11));
  EXPECT_EQ(d.any_group(453), parties->group);
  EXPECT_EQ(d.header().members().at(2).tag, 35);
  EXPECT_EQ(d.trailer().members().back().tag, 10);
}

}  // namespace
}  // namespace orvo::fix
