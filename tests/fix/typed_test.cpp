// Typed access over the generated vocabularies: values of each type through the codec and back,
// set replacing what any setter put there, remove, repeating groups by their count field.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <orvo/fix/codec.h>
#include <orvo/fix/fix42.h>
#include <orvo/fix/fix44.h>
#include <orvo/fix/fix50sp2.h>

namespace {

using namespace orvo::fix44;
namespace fix = orvo::fix;

// Encodes with the built-in FIX 4.4 dictionary and decodes again.
UniversalMessage throughTheWire(const UniversalMessage& message) {
  // The checks are EXPECT because this function returns a message, which a failing ASSERT could
  // not do. When encoding fails, the decode below reports a second failure.
  std::string wire;
  const fix::Result encoded = fix::encode(message, fix::Dictionary::fix44(), wire);
  EXPECT_TRUE(encoded) << encoded.reason();
  UniversalMessage back;
  const fix::Result decoded = fix::decode(wire, fix::Dictionary::fix44(), back);
  EXPECT_TRUE(decoded) << decoded.reason() << " in " << wire;
  return back;
}

// The two closures hide the field's type, so fields of different types fit into one vector.
struct Case {
  const char* what;
  std::function<void(fix::Message&)> set;
  std::function<bool(const IFieldGroup&)> same;  // the decoded message holds what was set
};

// Builds a Case in which both closures keep their own copy of the value, so they may run long
// after the argument is gone. A field missing after decoding gives an empty optional, which
// compares unequal and fails the case.
template <class Field>
Case field(const char* what, fix::SetValue<Field> value) {
  const typename Field::value_type expected(value);  // owns what value may only point to
  return {what, [expected](fix::Message& m) { m.set<Field>(expected); },
          [expected](const IFieldGroup& g) { return fix::get<Field>(g) == expected; }};
}

TEST(TypedFields, EachValueTypeRoundTripsThroughEncodeAndDecode) {
  // 0.00001 is here because default stream formatting would print it as 1e-05, a form the wire
  // must not carry.
  const std::vector<Case> order = {
      field<ClOrdID>("text", "ORD-1"),
      field<Price>("price", 1.25),
      field<OrderQty>("whole quantity", 1000),
      field<MinQty>("small decimal", 0.00001),
      field<LocateReqd>("boolean", true),
      field<Side>("char enumeration", Side::SellShort),
      field<OrdType>("another", OrdType::Limit),
      field<TransactTime>("timestamp text", "20270104-18:00:00.123"),
      field<ExecInst>("multiple values", "1 5"),
  };
  // The data value contains an SOH and an equals sign, so it survives only if the decoder goes by
  // the length and not by the next separator.
  const std::vector<Case> logon = {
      field<HeartBtInt>("integer", 30),
      field<EncryptMethod>("integer enumeration", EncryptMethod::None),
      field<RawData>("data with SOH", std::string("a\x01z=", 4)),
  };
  for (const auto& [message, cases] :
       {std::make_pair<fix::Message, const std::vector<Case>*>(NewOrderSingle(), &order),
        std::make_pair<fix::Message, const std::vector<Case>*>(Logon(), &logon)}) {
    // Elements of the braced list are const, so the fields are set on a copy.
    fix::Message m = message;
    m.setValue("49", "S");
    m.setValue("56", "T");
    m.setValue("34", "1");
    m.setValue("52", "20270104-18:00:00.000");
    // All fields are set before the single encode, so the cases also show that they do not disturb
    // one another.
    for (const Case& c : *cases) c.set(m);
    const UniversalMessage back = throughTheWire(m);
    for (const Case& c : *cases) EXPECT_TRUE(c.same(back)) << c.what;
  }
}

TEST(TypedFields, DecimalsAreWrittenWithoutExponentAndReadBackAsTheSameDouble) {
  const struct {
    double value;
    const char* text;  // null: any text that reads back
  } cases[] = {
      {1.25, "1.25"},
      {1000, "1000"},
      {-3.75, "-3.75"},
      {0.1, "0.1"},
      {0.00000001, "0.00000001"},
      {12345678.5, "12345678.5"},
      {1e-9, nullptr},
      {0.30000000000000004, nullptr},
      {1e20, nullptr},
      {123456789012.25, nullptr},
  };
  for (const auto& c : cases) {
    const std::string text = fix::decimal_text(c.value);
    if (c.text != nullptr) {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // Exact equality is intended. 0.30000000000000004 needs 17 significant digits; written with 16
    // it would read back as 0.3.
    EXPECT_EQ(std::stod(text), c.value) << text;
  }
}

TEST(TypedFields, EnumerationsAreNamedAndTellUnknownValues) {
  EXPECT_EQ(OrdStatus::Filled.wire(), "2");
  EXPECT_EQ(OrdStatus::Filled.name(), "FILLED");
  EXPECT_EQ(OrdStatus::PartiallyFilled.name(), "PARTIALLY_FILLED");
  EXPECT_EQ(MDEntryType::Offer.wire(), "1");
  UniversalMessage report(nullptr, "8");
  // Z is a value the vocabulary does not have. The field must still read as present, with known()
  // false, so that a caller can tell an unknown status from a missing one.
  report.setValue("39", "Z");
  const std::optional<Code<OrdStatus>> status = fix::get<OrdStatus>(report);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->known());
  EXPECT_NE(*status, OrdStatus::New);
  // A value read is the reader's own: it outlives the message it came from.
  std::optional<Code<OrdStatus>> kept;
  {
    UniversalMessage gone(nullptr, "8");
    gone.setValue("39", "2");
    kept = fix::get<OrdStatus>(gone);
  }
  EXPECT_EQ(kept, OrdStatus::Filled);
  // As a person reads them.
  UniversalMessage filled(nullptr, "8");
  filled.setValue("39", "2");
  filled.setValue("14", "1000");
  filled.setValue("6", "1.2500");
  // ExecType is asked for but not set, so it is left out of the text. AvgPx is printed as a
  // number, which turns 1.2500 into 1.25. The extra parentheses keep the macro from splitting its
  // arguments at the template's commas.
  EXPECT_EQ((fix::describe<ExecType, OrdStatus, CumQty, AvgPx>(filled)),
            " OrdStatus=FILLED CumQty=1000 AvgPx=1.25");
  // The other versions' vocabularies hold their own values.
  EXPECT_EQ(orvo::fix42::ExecType::Fill.wire(), "2");
  EXPECT_EQ(orvo::fix50sp2::ApplVerID::FIX50SP2.wire(), "9");
  EXPECT_EQ(std::string(orvo::fix50sp2::NewOrderSingle::msg_type), "D");
}

TEST(TypedFields, SetReplacesWhateverPutTheValueThereAndRemoveTakesItAway) {
  NewOrderSingle order;
  order.setValueInt("38", 100);  // the untyped setter adds only when the name is free
  // The name is already taken by the 100 above, so set() has to replace the value; 200 read back
  // proves it.
  order.set<OrderQty>(200);
  EXPECT_EQ(order.get<OrderQty>(), 200.0);
  order.set<OrderQty>(300.5);
  EXPECT_EQ(order.get<OrderQty>(), 300.5);
  order.set<Price>(1.5);
  order.remove<Price>();
  EXPECT_FALSE(order.has<Price>());
  EXPECT_EQ(order.get<Price>(), std::nullopt);
  order.setValue("44", "not a price");
  EXPECT_EQ(order.get<Price>(), std::nullopt) << "a text of the wrong type reads as absent";
  // Remove must work on a value that get() reports as absent too. Otherwise the unreadable text
  // would still be encoded below.
  order.remove<Price>();
  order.set<ClOrdID>("A");
  const UniversalMessage back = throughTheWire(order);
  EXPECT_EQ(back.getValueString("44"), nullptr) << "a removed field went on the wire";
  EXPECT_EQ(fix::get<OrderQty>(back), 300.5);
  EXPECT_TRUE(fix::is<NewOrderSingle>(back));
  EXPECT_FALSE(fix::is<ExecutionReport>(back));
  // NaN has no decimal text, so set() throws before anything can reach a wire.
  EXPECT_THROW(order.set<Price>(std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
}

TEST(TypedFields, RepeatingGroupsAreAddedAndWalkedByTheirCountField) {
  MarketDataRequest request;
  // set() returns the message, which allows the calls to be chained.
  request.set<MDReqID>("MD1")
      .set<SubscriptionRequestType>(SubscriptionRequestType::SnapshotAndUpdates)
      .set<MarketDepth>(1);
  for (const auto type : {MDEntryType::Bid, MDEntryType::Offer}) {
    fix::Group entry;
    entry.set<MDEntryType>(type);
    // Nothing here sets the count: add() appends the entry under its count field, and the count of
    // 2 is checked after decoding.
    request.add<NoMDEntryTypes>(entry);
  }
  fix::Group symbol;
  symbol.set<Symbol>("EUR/USD");
  request.add<NoRelatedSym>(symbol);
  request.setValue("49", "S");
  request.setValue("56", "T");
  request.setValue("34", "2");
  request.setValue("52", "20270104-18:00:00.000");

  const UniversalMessage back = throughTheWire(request);
  EXPECT_EQ(fix::get<NoMDEntryTypes>(back), 2);
  std::vector<std::string> types;
  // Entries must come back in the order they were added, Bid before Offer.
  for (const IFieldGroup& entry : fix::entries<NoMDEntryTypes>(back)) {
    types.emplace_back(fix::get<MDEntryType>(entry)->name());
  }
  EXPECT_EQ(types, (std::vector<std::string>{"BID", "OFFER"}));
  EXPECT_EQ(fix::entries<NoRelatedSym>(back).size(), 1);
  // A group that is not in the message gives an empty range, so callers can loop over it without
  // first checking for the field.
  EXPECT_TRUE(fix::entries<NoPartyIDs>(back).empty());
  EXPECT_EQ(fix::entries<NoPartyIDs>(back).begin(), fix::entries<NoPartyIDs>(back).end());

  // Removing the count field takes its entries.
  fix::Message copy = request;
  copy.remove<NoMDEntryTypes>();
  EXPECT_TRUE(copy.entries<NoMDEntryTypes>().empty());
  EXPECT_EQ(copy.get<NoMDEntryTypes>(), std::nullopt);
}

}  // namespace
