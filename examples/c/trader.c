/* orvo_c_trader: a trading client on orvo's C interface, in plain C99, that any C compiler
 * builds (Visual C++ against orvo_c.lib included). It logs on, sends N NewOrderSingle one at a
 * time, waits for each one's fill, logs out and prints a summary line:
 *   orvo_c_trader --url FIX:HOST:PORT --sender ID --target ID [--orders N]
 * Last line: orders N filled F. Exit status: 0 done, 1 with one line saying what failed, 2 wrong
 * arguments. */
#include <orvo/orvo_c.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int fail(const char* what) {
  fprintf(stderr, "orvo_c_trader: %s: %s\n", what, orvo_last_error());
  return 1;
}

static int is(const orvo_message* message, const char* field, const char* expected) {
  const char* value = NULL;
  return orvo_message_get(message, field, &value) == ORVO_OK && strcmp(value, expected) == 0;
}

/* Waits for the fill of order id, taking what else arrives on the way; 0 when it came. */
static int wait_for_fill(orvo_session* session, const char* id) {
  for (;;) {
    orvo_message* message = NULL;
    int filled;
    if (orvo_session_receive(session, 10000, &message) != ORVO_OK) return 1;
    filled = strcmp(orvo_message_type(message), "8") == 0 && is(message, "ClOrdID", id) &&
             is(message, "OrdStatus", "2");
    orvo_message_free(message);
    if (filled) return 0;
  }
}

/* One limit order to buy 1000 EUR/USD at 1.25, which the simulator fills at once. */
static int send_order(orvo_session* session, const char* id) {
  static const char* const fields[][2] = {
      {"Symbol", "EUR/USD"}, {"Side", "1"},     {"OrdType", "2"},
      {"OrderQty", "1000"},  {"Price", "1.25"}, {"TransactTime", "20260101-00:00:00.000"}};
  orvo_message* order = NULL;
  size_t i;
  int result = orvo_message_new("FIX.4.4", "NewOrderSingle", &order);
  if (result == ORVO_OK) result = orvo_message_set(order, "ClOrdID", id);
  for (i = 0; result == ORVO_OK && i < sizeof fields / sizeof fields[0]; ++i) {
    result = orvo_message_set(order, fields[i][0], fields[i][1]);
  }
  if (result == ORVO_OK) result = orvo_session_send(session, order);
  orvo_message_free(order);
  return result;
}

int main(int argc, char** argv) {
  const char* url = NULL;
  const char* sender = NULL;
  const char* target = NULL;
  long orders = 0, filled = 0, i;
  int status = 0, a;
  orvo_settings* settings;
  orvo_session* session = NULL;

  for (a = 1; a + 1 < argc; a += 2) {
    if (strcmp(argv[a], "--url") == 0) {
      url = argv[a + 1];
    } else if (strcmp(argv[a], "--sender") == 0) {
      sender = argv[a + 1];
    } else if (strcmp(argv[a], "--target") == 0) {
      target = argv[a + 1];
    } else if (strcmp(argv[a], "--orders") == 0) {
      orders = strtol(argv[a + 1], NULL, 10);
    } else {
      break;
    }
  }
  if (a != argc || url == NULL || sender == NULL || target == NULL || orders < 0) {
    fprintf(stderr,
            "usage: orvo_c_trader --url FIX:HOST:PORT --sender ID --target ID "
            "[--orders N]\n");
    return 2;
  }

  settings = orvo_settings_new();
  if (settings == NULL) return fail("no settings");
  if (orvo_settings_set(settings, "Url", url) != ORVO_OK ||
      orvo_settings_set(settings, "SenderCompID", sender) != ORVO_OK ||
      orvo_settings_set(settings, "TargetCompID", target) != ORVO_OK ||
      orvo_session_new(settings, &session) != ORVO_OK) {
    orvo_settings_free(settings);
    return fail("the settings were refused");
  }
  orvo_settings_free(settings); /* the session keeps what it needs */
  if (orvo_session_logon(session) != ORVO_OK) {
    status = fail("the logon failed");
    orvo_session_free(session);
    return status;
  }
  for (i = 1; i <= orders && status == 0; ++i) {
    char id[64];
    sprintf(id, "%.40s-%ld", sender, i);
    if (send_order(session, id) != ORVO_OK) {
      status = fail("the order could not be sent");
    } else if (wait_for_fill(session, id) != 0) {
      status = fail("no fill");
    } else {
      ++filled;
    }
  }
  if (orvo_session_logout(session) != ORVO_OK && status == 0) status = fail("the logout failed");
  orvo_session_free(session);
  printf("orders %ld filled %ld\n", orders, filled);
  return status;
}
