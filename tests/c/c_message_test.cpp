// The C interface without a session: settings refused with a reason, messages and repeating
// groups by tag and by name, and what the library hands out given back through it.
#include <gtest/gtest.h>
#include <orvo/orvo_c.h>

#include <memory>
#include <string>

namespace {

struct FreeMessage {
  void operator()(orvo_message* m) const { orvo_message_free(m); }
};
using Message = std::unique_ptr<orvo_message, FreeMessage>;

Message make(const char* dialect, const char* type) {
  orvo_message* m = nullptr;
  EXPECT_EQ(orvo_message_new(dialect, type, &m), ORVO_OK) << orvo_last_error();
  return Message(m);
}

std::string get(const orvo_message* m, const char* field) {
  const char* value = nullptr;
  return orvo_message_get(m, field, &value) == ORVO_OK ? value
                                                       : "<" + std::string(orvo_last_error()) + ">";
}

std::string text(const orvo_message* m) {
  char* out = nullptr;
  EXPECT_EQ(orvo_message_text(m, &out), ORVO_OK);
  std::string copy = out;
  orvo_free(out);
  return copy;
}

TEST(CSettings, EachBadSettingIsRefusedWithItsReason) {
  struct Case {
    const char* key;
    const char* value;
    int result;
    const char* reason;
  };
  const Case cases[] = {
      {"HeartBeatInt", "30", ORVO_ERROR_SETTINGS, "did you mean HeartBtInt"},
      {"HeartBtInt", "thirty", ORVO_ERROR_SETTINGS, "HeartBtInt"},
      {"ResetOnLogon", "maybe", ORVO_ERROR_SETTINGS, "ResetOnLogon"},
      {"TargetCompID", "A\nB", ORVO_ERROR_SETTINGS, "one line"},
      {nullptr, "x", ORVO_ERROR_ARGUMENT, "needs"},
      {"SenderCompID", nullptr, ORVO_ERROR_ARGUMENT, "needs"},
  };
  orvo_settings* settings = orvo_settings_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : "(null)");
    EXPECT_EQ(orvo_settings_set(settings, c.key, c.value), c.result);
    EXPECT_NE(std::string(orvo_last_error()).find(c.reason), std::string::npos)
        << orvo_last_error();
  }
  // Nothing refused was kept: the session is refused for what is missing, not for those.
  orvo_session* session = nullptr;
  EXPECT_EQ(orvo_session_new(settings, &session), ORVO_ERROR_SETTINGS);
  EXPECT_EQ(session, nullptr);
  EXPECT_NE(std::string(orvo_last_error()).find("url"), std::string::npos) << orvo_last_error();
  ASSERT_EQ(orvo_settings_set(settings, "SocketConnectHost", "127.0.0.1"), ORVO_OK);
  EXPECT_EQ(orvo_session_new(settings, &session), ORVO_ERROR_SETTINGS);
  EXPECT_NE(std::string(orvo_last_error()).find("without SocketConnectPort"), std::string::npos)
      << orvo_last_error();
  orvo_settings_free(settings);
  EXPECT_STREQ(orvo_result_name(ORVO_ERROR_SETTINGS), "ORVO_ERROR_SETTINGS");
  EXPECT_STREQ(orvo_result_name(99), "ORVO_ERROR_UNKNOWN");
}

TEST(CSettings, ASessionFileIsReadAndSetsGoOverIt) {
  orvo_settings* settings = nullptr;
  EXPECT_EQ(orvo_settings_read_text("[SESSION]\nPassword=secret\n", &settings),
            ORVO_ERROR_SETTINGS);
  EXPECT_NE(std::string(orvo_last_error()).find("settings:2"), std::string::npos)
      << orvo_last_error();
  EXPECT_EQ(settings, nullptr);
  EXPECT_EQ(orvo_settings_read_file("/nonexistent/client.cfg", &settings), ORVO_ERROR_SETTINGS);
  EXPECT_NE(std::string(orvo_last_error()).find("/nonexistent/client.cfg"), std::string::npos);

  ASSERT_EQ(orvo_settings_read_text("[DEFAULT]\nHeartBtInt=5\n[SESSION]\nSenderCompID=A\n"
                                    "TargetCompID=B\nSocketConnectHost=127.0.0.1\n"
                                    "SocketConnectPort=1\n[DEFAULT]\nTimeout=0\n",
                                    &settings),
            ORVO_ERROR_SETTINGS)
      << "a second [DEFAULT] after the session's lines still applies and is checked";
  ASSERT_EQ(orvo_settings_read_text("[DEFAULT]\nHeartBtInt=5\n[SESSION]\nSenderCompID=A\n"
                                    "TargetCompID=B\nSocketConnectHost=127.0.0.1\n"
                                    "SocketConnectPort=1\n",
                                    &settings),
            ORVO_OK)
      << orvo_last_error();
  // A set after the file goes over its line; the session is made (no connection yet).
  EXPECT_EQ(orvo_settings_set(settings, "Timeout", "0"), ORVO_ERROR_SETTINGS);
  ASSERT_EQ(orvo_settings_set(settings, "timeout", "500"), ORVO_OK);
  EXPECT_EQ(orvo_settings_set(settings, "SocketConnectPort", "none"), ORVO_ERROR_SETTINGS);
  ASSERT_EQ(orvo_settings_set(settings, "SocketConnectPort", "2"), ORVO_OK);
  orvo_session* session = nullptr;
  ASSERT_EQ(orvo_session_new(settings, &session), ORVO_OK) << orvo_last_error();
  orvo_settings_free(settings);  // the session keeps its own
  EXPECT_EQ(orvo_session_logged_on(session), 0);
  orvo_session_free(session);
  orvo_session_free(nullptr);
  orvo_settings_free(nullptr);
}

TEST(CMessage, FieldsByTagOrNameAndTheirFailures) {
  Message order = make("FIX.4.4", "NewOrderSingle");
  EXPECT_STREQ(orvo_message_type(order.get()), "D");
  ASSERT_EQ(orvo_message_set(order.get(), "ClOrdID", "7"), ORVO_OK);
  ASSERT_EQ(orvo_message_set(order.get(), "38", "1000"), ORVO_OK);
  ASSERT_EQ(orvo_message_set(order.get(), "OrderQty", "2000"), ORVO_OK);  // replaces 38
  EXPECT_EQ(get(order.get(), "11"), "7");
  EXPECT_EQ(get(order.get(), "OrderQty"), "2000");
  EXPECT_EQ(orvo_message_field_count(order.get()), 3u) << text(order.get());

  const char* value = nullptr;
  EXPECT_EQ(orvo_message_get(order.get(), "Price", &value), ORVO_ERROR_NOT_FOUND);
  EXPECT_EQ(orvo_message_set(order.get(), "OrderQuantity", "1"), ORVO_ERROR_NOT_FOUND);
  EXPECT_NE(std::string(orvo_last_error()).find("OrderQuantity"), std::string::npos);
  EXPECT_EQ(orvo_message_set(nullptr, "11", "1"), ORVO_ERROR_ARGUMENT);
  orvo_message* none = nullptr;
  EXPECT_EQ(orvo_message_new("FIX.9.9", "D", &none), ORVO_ERROR_NOT_FOUND);
  EXPECT_EQ(none, nullptr);

  ASSERT_EQ(orvo_message_remove(order.get(), "OrderQty"), ORVO_OK);
  ASSERT_EQ(orvo_message_remove(order.get(), "Price"), ORVO_OK);  // absent: no failure
  EXPECT_EQ(orvo_message_get(order.get(), "38", &value), ORVO_ERROR_NOT_FOUND);
  EXPECT_EQ(text(order.get()), "11=7|35=D");

  EXPECT_EQ(orvo_field_tag("FIX.4.2", "ClOrdID"), 11);
  EXPECT_EQ(orvo_field_tag("FIX.4.4", "NoSuchField"), 0);
  EXPECT_STREQ(orvo_field_name("FIX.5.0SP2", 1128), "ApplVerID");
  EXPECT_EQ(orvo_field_name(nullptr, 99999), nullptr);
}

TEST(CMessage, RepeatingGroupsAreWrittenReadAndCopiedWhole) {
  Message request = make("FIX.4.4", "V");
  for (const char* type : {"0", "1"}) {
    orvo_message* entry = nullptr;
    ASSERT_EQ(orvo_message_group_add(request.get(), "NoMDEntryTypes", &entry), ORVO_OK);
    ASSERT_EQ(orvo_message_set(entry, "MDEntryType", type), ORVO_OK);
    orvo_message_free(entry);  // lent: does nothing
  }
  orvo_message* related = nullptr;
  ASSERT_EQ(orvo_message_group_add(request.get(), "146", &related), ORVO_OK);
  ASSERT_EQ(orvo_message_set(related, "Symbol", "EUR/USD"), ORVO_OK);
  EXPECT_EQ(text(request.get()), "146=1|55=EUR/USD|267=2|269=0|269=1|35=V");

  // A count field is no text field, either way.
  EXPECT_EQ(orvo_message_set(request.get(), "NoMDEntryTypes", "5"), ORVO_ERROR_ARGUMENT);
  const char* tag = nullptr;
  const char* value = nullptr;
  ASSERT_EQ(orvo_message_field_at(request.get(), 1, &tag, &value), ORVO_OK);
  EXPECT_STREQ(tag, "267");
  EXPECT_STREQ(value, "2");
  EXPECT_EQ(orvo_message_field_at(request.get(), 3, &tag, &value), ORVO_ERROR_ARGUMENT);

  // The copy is deep: changing the original's entry leaves it as it was.
  orvo_message* raw_copy = nullptr;
  ASSERT_EQ(orvo_message_copy(request.get(), &raw_copy), ORVO_OK);
  const Message copy(raw_copy);
  orvo_message* second = nullptr;
  ASSERT_EQ(orvo_message_group_entry(request.get(), "267", 1, &second), ORVO_OK);
  ASSERT_EQ(orvo_message_set(second, "269", "2"), ORVO_OK);
  orvo_message* copied = nullptr;
  ASSERT_EQ(orvo_message_group_entry(copy.get(), "NoMDEntryTypes", 1, &copied), ORVO_OK);
  EXPECT_EQ(get(copied, "MDEntryType"), "1");
  EXPECT_EQ(get(second, "MDEntryType"), "2");
  EXPECT_EQ(orvo_message_group_size(copy.get(), "NoMDEntryTypes"), 2u);
  EXPECT_EQ(orvo_message_group_size(copy.get(), "NoPartyIDs"), 0u);
  EXPECT_STREQ(orvo_message_type(copied), "") << "an entry has no type";
  EXPECT_EQ(orvo_message_group_entry(copy.get(), "267", 2, &copied), ORVO_ERROR_NOT_FOUND);

  // A group removed is absent; adding to it starts it afresh.
  ASSERT_EQ(orvo_message_remove(request.get(), "NoMDEntryTypes"), ORVO_OK);
  EXPECT_EQ(orvo_message_group_size(request.get(), "267"), 0u);
  ASSERT_EQ(orvo_message_group_add(request.get(), "267", &second), ORVO_OK);
  ASSERT_EQ(orvo_message_set(second, "269", "2"), ORVO_OK);
  EXPECT_EQ(text(request.get()), "146=1|55=EUR/USD|267=1|269=2|35=V");
}

}  // namespace
