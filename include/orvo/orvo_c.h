/* @file
 * orvo's C interface (liborvo_c.so.1, orvo_c.dll): a FIX trading and market-data session for
 * programs in any language and built by any compiler, C99 and up, C++ included. It wraps the C++
 * client façade (<orvo/fix/client.h>); no C++ type and no exception crosses it.
 *
 * @code
 *   orvo_settings* settings = orvo_settings_new();
 *   orvo_settings_set(settings, "Url", "FIX:127.0.0.1:9878");
 *   orvo_settings_set(settings, "SenderCompID", "CLIENT1");
 *   orvo_settings_set(settings, "TargetCompID", "EXCH");
 *   orvo_session* session = NULL;
 *   if (orvo_session_new(settings, &session) != ORVO_OK || orvo_session_logon(session) != ORVO_OK)
 *     fprintf(stderr, "%s\n", orvo_last_error());
 *   orvo_message* order = NULL;
 *   orvo_message_new("FIX.4.4", "NewOrderSingle", &order);
 *   orvo_message_set(order, "ClOrdID", "1");
 *   orvo_message_set(order, "54", "1");           by tag or by name, values as FIX text
 *   orvo_session_send(session, order);
 *   orvo_message_free(order);
 *   orvo_message* reply = NULL;
 *   orvo_session_receive(session, 5000, &reply);  or a callback, orvo_session_on_message
 *   orvo_message_free(reply);
 *   orvo_session_free(session);                    logs out and closes
 *   orvo_settings_free(settings);
 * @endcode
 *
 * Errors: every function that can fail answers an orvo_result, ORVO_OK (0) on success. On failure
 * orvo_last_error() gives a readable sentence for it, kept per thread until that thread's next
 * failing call. Functions that answer something else say what they answer on failure.
 * Ownership: what a *_new function or an out parameter named "out" hands over, the caller gives
 * back with the matching *_free (orvo_free for text); never with free(). Texts the library
 * lends (const char*) stay valid as each function says. A null handle is refused with
 * ORVO_ERROR_ARGUMENT, never a crash; freeing null does nothing.
 * Threads: one handle at a time per thread, except for a session, whose send, request,
 * subscribe, unsubscribe and receive may be called from any thread, callbacks included.
 * Calling convention: __cdecl on 32-bit Windows, the platform's C convention elsewhere.
 */
#ifndef ORVO_ORVO_C_H
#define ORVO_ORVO_C_H

#include <stddef.h> /* NOLINT(modernize-deprecated-headers): a C header */

#if defined(_WIN32) && !defined(_WIN64)
#define ORVO_C_CALL __cdecl
#else
#define ORVO_C_CALL
#endif

#if defined(_WIN32)
#if defined(ORVO_C_BUILDING)
#define ORVO_C_API __declspec(dllexport)
#else
#define ORVO_C_API __declspec(dllimport)
#endif
#elif defined(ORVO_C_BUILDING)
#define ORVO_C_API __attribute__((visibility("default")))
#else
#define ORVO_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ results and the library */

/* What a call came to. New codes may be added; treat an unknown one as a failure. */
typedef enum orvo_result {
  ORVO_OK = 0,
  ORVO_ERROR_ARGUMENT = 1,        /* a null handle or text, an index out of range */
  ORVO_ERROR_SETTINGS = 2,        /* a setting is missing, malformed or unknown */
  ORVO_ERROR_NO_TRANSPORT = 3,    /* the FIX transport module cannot be found */
  ORVO_ERROR_COMMUNICATION = 4,   /* the connection could not be made or broke */
  ORVO_ERROR_AUTHENTICATION = 5,  /* the server refused the logon */
  ORVO_ERROR_TIMEOUT = 6,         /* no answer in time; orvo_session_receive: nothing came */
  ORVO_ERROR_NOT_LOGGED_ON = 7,   /* the session is not (or no longer) logged on */
  ORVO_ERROR_INVALID_MESSAGE = 8, /* a required field is missing or a value is not the field's */
  ORVO_ERROR_REFUSED = 9,         /* the transport refused the request */
  ORVO_ERROR_NOT_FOUND = 10,      /* no such field, group entry, name or tag */
  ORVO_ERROR_CLOSED = 11,         /* the session was closed with orvo_session_close */
  ORVO_ERROR_CALLBACK = 12,       /* a callback of this session returned non-zero */
  ORVO_ERROR_NO_MEMORY = 13,
  ORVO_ERROR_INTERNAL = 14 /* anything else the library met; the text says what */
} orvo_result;

/* The library's version, "major.minor.patch"; a static text. */
ORVO_C_API const char* ORVO_C_CALL orvo_version(void);
/* The sentence for this thread's last failure; "" when none. Valid until this thread's next
 * failing call into the library. Never null. */
ORVO_C_API const char* ORVO_C_CALL orvo_last_error(void);
/* The name of a result ("ORVO_ERROR_TIMEOUT"); a static text, "ORVO_ERROR_UNKNOWN" for a code
 * this version does not know. */
ORVO_C_API const char* ORVO_C_CALL orvo_result_name(int result);
/* Gives back a text the library handed over (orvo_message_text). Null does nothing. */
ORVO_C_API void ORVO_C_CALL orvo_free(char* text);

/* ------------------------------------------------------------------ settings */

typedef struct orvo_settings orvo_settings;

/* Empty settings: FIX.4.4, 30 s heartbeat, 10 s timeout. Null only when memory ran out. */
ORVO_C_API orvo_settings* ORVO_C_CALL orvo_settings_new(void);
/* Settings read from a session file: a [DEFAULT] and a [SESSION] section of Key=Value lines, the
 * keys those of orvo_settings_set but Url and Password. ORVO_ERROR_SETTINGS names the file and
 * line at fault. */
ORVO_C_API int ORVO_C_CALL orvo_settings_read_file(const char* path, orvo_settings** out);
/* The same for the text of such a file. */
ORVO_C_API int ORVO_C_CALL orvo_settings_read_text(const char* text, orvo_settings** out);
/* Sets one setting, checked at once (ORVO_ERROR_SETTINGS says why, with the nearest key for an
 * unknown one). Keys, case-insensitive: Url ("FIX:host:port"), Password (never logged; never
 * from a file), and the session file's BeginString SenderCompID TargetCompID SocketConnectHost
 * SocketConnectPort HeartBtInt ResetOnLogon ReconnectInterval FileStorePath FileLogPath
 * Username DefaultApplVerID SocketUseSSL CertificationAuthoritiesFile VerifyServer
 * Timeout (milliseconds) CheckMessages. Flags are Y or N. */
ORVO_C_API int ORVO_C_CALL orvo_settings_set(orvo_settings* settings, const char* key,
                                             const char* value);
ORVO_C_API void ORVO_C_CALL orvo_settings_free(orvo_settings* settings);

/* ------------------------------------------------------------------ messages */

/* A FIX message, or one entry of a repeating group inside one (the same functions read and write
 * both). Fields are named by tag ("38") or, through the message's built-in dictionary, by name
 * ("OrderQty"); values are FIX text ("1000", "1.25", "20260101-00:00:00.000"). */
typedef struct orvo_message orvo_message;

/* A new message of a type, given as MsgType ("D") or name ("NewOrderSingle"), with the built-in
 * dictionary of dialect for names: "FIX.4.2", "FIX.4.4" or "FIX.5.0SP2" (null: "FIX.4.4"). */
ORVO_C_API int ORVO_C_CALL orvo_message_new(const char* dialect, const char* type,
                                            orvo_message** out);
/* A deep copy, to keep a message a callback lends beyond the callback. */
ORVO_C_API int ORVO_C_CALL orvo_message_copy(const orvo_message* message, orvo_message** out);
/* Frees a message the caller owns, and every group entry lent from it. A group entry or a
 * message lent to a callback is not the caller's: freeing one does nothing. */
ORVO_C_API void ORVO_C_CALL orvo_message_free(orvo_message* message);
/* MsgType ("8"); "" for a group entry. Valid while the message lives. Null for a null message. */
ORVO_C_API const char* ORVO_C_CALL orvo_message_type(const orvo_message* message);
/* Sets a field, replacing its value. A message lent to a callback is read-only
 * (ORVO_ERROR_ARGUMENT: copy it first). */
ORVO_C_API int ORVO_C_CALL orvo_message_set(orvo_message* message, const char* field,
                                            const char* value);
/* Lends a field's value as text: valid until the field changes or the message is freed.
 * ORVO_ERROR_NOT_FOUND when absent (or a repeating group's count: see orvo_message_group_size). */
ORVO_C_API int ORVO_C_CALL orvo_message_get(const orvo_message* message, const char* field,
                                            const char** value);
/* Removes a field (a group's count field removes the group); absent is no failure. */
ORVO_C_API int ORVO_C_CALL orvo_message_remove(orvo_message* message, const char* field);
/* The number of fields, a repeating group counting as one (its count field). */
ORVO_C_API size_t ORVO_C_CALL orvo_message_field_count(const orvo_message* message);
/* The field at index (0 to count - 1, ordered by tag text): its tag and its value as
 * orvo_message_get lends them; a repeating group's count field gives its number of entries. */
ORVO_C_API int ORVO_C_CALL orvo_message_field_at(const orvo_message* message, size_t index,
                                                 const char** tag, const char** value);
/* The number of entries in the repeating group counted by count_field ("NoMDEntries", "268");
 * 0 when there is none. */
ORVO_C_API size_t ORVO_C_CALL orvo_message_group_size(const orvo_message* message,
                                                      const char* count_field);
/* Lends entry index of that group: valid while the outer message lives. */
ORVO_C_API int ORVO_C_CALL orvo_message_group_entry(const orvo_message* message,
                                                    const char* count_field, size_t index,
                                                    orvo_message** entry);
/* Appends an empty entry to that group (made if absent) and lends it, to fill in. */
ORVO_C_API int ORVO_C_CALL orvo_message_group_add(orvo_message* message, const char* count_field,
                                                  orvo_message** entry);
/* The message as text, tag=value pairs joined by '|' in the order of orvo_message_field_at, each
 * group's entries after its count ("11=7|35=D|453=1|448=ACC1"); give it back with orvo_free. */
ORVO_C_API int ORVO_C_CALL orvo_message_text(const orvo_message* message, char** out);

/* ------------------------------------------------------------------ the built-in dictionaries */

/* The tag of a field name in a dialect's dictionary (as orvo_message_new), 0 when unknown. */
ORVO_C_API int ORVO_C_CALL orvo_field_tag(const char* dialect, const char* name);
/* The name of a tag in that dictionary, a static text; null when unknown. */
ORVO_C_API const char* ORVO_C_CALL orvo_field_name(const char* dialect, int tag);

/* ------------------------------------------------------------------ session status */

/* A status change, lent to the status callback for the time of the call. */
typedef struct orvo_status orvo_status;

/* The transport's status code: 6 logged on, -1 closed, and the others of its documentation. */
ORVO_C_API int ORVO_C_CALL orvo_status_code(const orvo_status* status);
/* Its name ("Logged In", "Connecting"); never null. */
ORVO_C_API const char* ORVO_C_CALL orvo_status_name(const orvo_status* status);
/* What went wrong, for a failure; "" otherwise; never null. */
ORVO_C_API const char* ORVO_C_CALL orvo_status_error(const orvo_status* status);

/* ------------------------------------------------------------------ sessions */

typedef struct orvo_session orvo_session;

/* Callbacks run on the session's own thread, one call at a time, with the user pointer they were
 * set with; message and status are lent for the call. A callback returns 0; anything else is
 * kept, and the session's next send, request, subscribe, unsubscribe, receive or logout answers
 * ORVO_ERROR_CALLBACK once, naming the value. A callback must not call logon, logout, close or
 * free on its own session. */
typedef int(ORVO_C_CALL* orvo_message_callback)(void* user, const orvo_message* message);
typedef int(ORVO_C_CALL* orvo_status_callback)(void* user, const orvo_status* status);

/* A session with these settings (the caller keeps them), not yet connected. Finds the FIX
 * transport module (ORVO_ERROR_NO_TRANSPORT) and checks the settings (ORVO_ERROR_SETTINGS). */
ORVO_C_API int ORVO_C_CALL orvo_session_new(const orvo_settings* settings, orvo_session** out);
/* Logs out if logged on, closes and frees; null does nothing. */
ORVO_C_API void ORVO_C_CALL orvo_session_free(orvo_session* session);
/* The callback for each application message, set before logon; null callback: messages queue
 * for orvo_session_receive instead (the default). */
ORVO_C_API int ORVO_C_CALL orvo_session_on_message(orvo_session* session,
                                                   orvo_message_callback callback, void* user);
/* The callback for each status change, set before logon; null for none. */
ORVO_C_API int ORVO_C_CALL orvo_session_on_status(orvo_session* session,
                                                  orvo_status_callback callback, void* user);
/* Connects and logs on, waiting at most the settings' Timeout for each. */
ORVO_C_API int ORVO_C_CALL orvo_session_logon(orvo_session* session);
/* Logs out, waiting for the server's answer; the session can log on again. */
ORVO_C_API int ORVO_C_CALL orvo_session_logout(orvo_session* session);
/* Logs out if logged on and closes for good: later calls answer ORVO_ERROR_CLOSED. Messages
 * still queued stay for orvo_session_receive. */
ORVO_C_API int ORVO_C_CALL orvo_session_close(orvo_session* session);
/* 1 when logged on, 0 otherwise (a null session included). */
ORVO_C_API int ORVO_C_CALL orvo_session_logged_on(const orvo_session* session);
/* Checks the message against the dictionary (unless CheckMessages=N), numbers it and sends it;
 * the session fills the header. The caller keeps the message. */
ORVO_C_API int ORVO_C_CALL orvo_session_send(orvo_session* session, const orvo_message* message);
/* Sends and waits for the first message that names it (an order's ClOrdID, a request's ID); the
 * reply is the caller's (it does not reach the callback or the queue). */
ORVO_C_API int ORVO_C_CALL orvo_session_request(orvo_session* session, const orvo_message* message,
                                                orvo_message** out);
/* The next queued message, waiting at most timeout_ms (0: do not wait); ORVO_ERROR_TIMEOUT when
 * none came, ORVO_ERROR_NOT_LOGGED_ON when the connection closed under the session. Queued
 * messages stay after orvo_session_close; ORVO_ERROR_CLOSED once they are all taken. Only for a
 * session without a message callback. */
ORVO_C_API int ORVO_C_CALL orvo_session_receive(orvo_session* session, int timeout_ms,
                                                orvo_message** out);
/* Sends a MarketDataRequest that subscribes; *subscription is its number for unsubscribe. */
ORVO_C_API int ORVO_C_CALL orvo_session_subscribe(orvo_session* session,
                                                  const orvo_message* request, long* subscription);
/* Ends a subscription: the request goes out again with SubscriptionRequestType 2. */
ORVO_C_API int ORVO_C_CALL orvo_session_unsubscribe(orvo_session* session, long subscription);

#ifdef __cplusplus
}
#endif

#endif /* ORVO_ORVO_C_H */
