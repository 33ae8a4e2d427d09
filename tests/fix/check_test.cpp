// A message against its dictionary: required fields at the top and in group entries, values of
// enumerated fields (single and multiple), unknown message types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <orvo/fix/check.h>
#include <orvo/fix/fix44.h>

namespace {

using namespace orvo::fix44;
namespace fix = orvo::fix;

std::vector<std::string> problems(const IFieldGroup& message, fix::CheckOptions options = {}) {
  std::vector<std::string> out;
  for (const fix::FieldProblem& p :
       fix::check_message(message, fix::Dictionary::fix44(), options)) {
    out.push_back(p.text);
  }
  return out;
}

NewOrderSingle completeOrder() {
  NewOrderSingle order;
  order.set<ClOrdID>("1")
      .set<Side>(Side::Buy)
      .set<TransactTime>("20270104-18:00:00.000")
      .set<OrdType>(OrdType::Limit)
      .set<Symbol>("EUR/USD");
  return order;
}

TEST(CheckMessage, NamesWhatIsMissingAndWhatIsNoneOfItsValues) {
  EXPECT_EQ(problems(completeOrder()), std::vector<std::string>{});

  NewOrderSingle order = completeOrder();
  order.remove<OrdType>();
  order.setValue("54", "Z");
  order.set<ExecInst>("1 T");  // a multiple-value field: every part is checked
  EXPECT_EQ(problems(order), (std::vector<std::string>{"NewOrderSingle lacks OrdType (40)",
                                                       "ExecInst (18) is T, none of its values",
                                                       "Side (54) is Z, none of its values"}));

  // In each entry of a group, and a required group itself.
  MarketDataRequest request;
  request.set<MDReqID>("M").set<SubscriptionRequestType>(SubscriptionRequestType::Snapshot);
  request.set<MarketDepth>(0);
  fix::Group bid;
  bid.set<MDEntryType>(MDEntryType::Bid);
  request.add<NoMDEntryTypes>(bid).add<NoMDEntryTypes>(fix::Group());
  EXPECT_EQ(problems(request),
            (std::vector<std::string>{
                "MarketDataRequest lacks NoRelatedSym (146)",
                "MarketDataRequest entry 2 of NoMDEntryTypes (267) lacks MDEntryType (269)"}));

  // The header only when asked: the session fills it.
  const std::vector<std::string> withHeader = problems(completeOrder(), {true});
  EXPECT_NE(std::find(withHeader.begin(), withHeader.end(),
                      "NewOrderSingle's header lacks SenderCompID (49)"),
            withHeader.end());

  UniversalMessage strange(nullptr, "ZZ");
  EXPECT_EQ(problems(strange), std::vector<std::string>{"FIX.4.4 has no message of type ZZ"});
}

}  // namespace
