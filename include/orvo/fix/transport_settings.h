/// @file
/// The settings of the FIX transport module (liborvo_fix_transport): the names of the optional
/// parameters a session's ConParams carries them in, for clients that set them.
///
/// docs/fix-transport.md says what each means and its default. A session reads them once, when
/// it is made (createSession, openSession, beginOpen); checkParams and those refuse a malformed
/// value with an IllegalRequestException* that names the setting.
///
/// Example:
/// @code
///   ConParams params;
///   params.setUrl("FIX:fix.example:9878", false, nullptr);
///   params.setOptionalParameter(orvo::fix::settings::kSenderCompId, "CLIENT");
///   params.setOptionalParameter(orvo::fix::settings::kTargetCompId, "EXCH");
///   params.setOptionalParameter(orvo::fix::settings::kHeartbeatInterval, "30");
/// @endcode
#pragma once

namespace orvo::fix::settings {

/// SenderCompID 49 of everything the session sends (required).
inline constexpr const char kSenderCompId[] = "FIX_SENDER_COMP_ID";
/// TargetCompID 56, the server's CompID (required).
inline constexpr const char kTargetCompId[] = "FIX_TARGET_COMP_ID";
/// FIX.4.2, FIX.4.4 (the default) or FIXT.1.1.
inline constexpr const char kBeginString[] = "FIX_BEGIN_STRING";
/// DefaultApplVerID 1137 of the Logon, FIXT.1.1 only.
inline constexpr const char kDefaultApplVerId[] = "FIX_DEFAULT_APPL_VER_ID";
/// A venue's QuickFIX-format XML dictionary file for the session's messages, of the session's
/// version (for FIXT.1.1, its application file); without it, the built-in one.
inline constexpr const char kDictionary[] = "FIX_DICTIONARY";
/// FIXT.1.1 only: the transport dictionary file (FIXT11.xml) beside kDictionary.
inline constexpr const char kTransportDictionary[] = "FIX_TRANSPORT_DICTIONARY";
/// Y: a received field that the session's dictionary does not know, user-defined ones (5000-9999,
/// 20000-39999) aside, makes the message rejected; N (the default) keeps it as a text field.
inline constexpr const char kRefuseUnknownFields[] = "FIX_REFUSE_UNKNOWN_FIELDS";
/// Y: the same for user-defined fields the dictionary does not know.
inline constexpr const char kRefuseUserDefinedFields[] = "FIX_REFUSE_USER_DEFINED_FIELDS";
/// Y: a received message of a type the dictionary does not know is rejected; N (the default)
/// decodes it, its repeating groups as any message's of the same count field.
inline constexpr const char kRefuseUnknownMessages[] = "FIX_REFUSE_UNKNOWN_MESSAGES";
/// Y: an unknown field inside a repeating group's entry stays in the entry; N (the default)
/// ends the group there.
inline constexpr const char kUnknownFieldsStayInGroups[] = "FIX_UNKNOWN_FIELDS_STAY_IN_GROUPS";
/// HeartBtInt 108 in seconds, 0 to kMaxHeartbeatSeconds; 0 turns heartbeats off.
inline constexpr const char kHeartbeatInterval[] = "FIX_HEARTBEAT_INTERVAL";
/// Y: ResetSeqNumFlag 141 on the Logon.
inline constexpr const char kResetOnLogon[] = "FIX_RESET_ON_LOGON";
/// The directory of the session's message store; without it the store is in memory.
inline constexpr const char kStoreDirectory[] = "FIX_STORE_DIR";
/// The directory of the session's message log.
inline constexpr const char kLogDirectory[] = "FIX_LOG_DIR";
/// Y: the message log writes each message's named form after its line (fields and values by
/// the dictionary's names, groups indented).
inline constexpr const char kLogNames[] = "FIX_LOG_NAMES";
/// Milliseconds the Logon and the Logout wait for their answer.
inline constexpr const char kLogonTimeout[] = "FIX_LOGON_TIMEOUT";
/// Y: a lost connection is restored.
inline constexpr const char kReconnect[] = "FIX_RECONNECT";
/// The first wait between reconnection attempts, in milliseconds.
inline constexpr const char kReconnectMinDelay[] = "FIX_RECONNECT_MIN_MS";
/// The longest wait between reconnection attempts, in milliseconds.
inline constexpr const char kReconnectMaxDelay[] = "FIX_RECONNECT_MAX_MS";
/// Attempts before giving up; 0 tries without limit.
inline constexpr const char kReconnectAttempts[] = "FIX_RECONNECT_ATTEMPTS";
/// Milliseconds before an unanswered ResendRequest for a gap is sent again (5000).
inline constexpr const char kResendRetry[] = "FIX_RESEND_RETRY_MS";
/// Milliseconds a gap in the server's numbers may stay unfilled, without progress, before the
/// session is closed (30000).
inline constexpr const char kGapTimeout[] = "FIX_GAP_TIMEOUT_MS";
/// Y: a gap still unfilled after kGapTimeout resets both sides' sequence numbers (a Logon with
/// ResetSeqNumFlag on the same connection; what came above the gap is delivered first) and the
/// session goes on; N (the default) closes the session.
inline constexpr const char kGapReset[] = "FIX_GAP_RESET";
/// Most messages held above a gap until it is filled (10000); past it the session is closed.
inline constexpr const char kGapMaxMessages[] = "FIX_GAP_MAX_MESSAGES";
/// Most bytes of messages, as they came, held above a gap (16777216); past it the session is
/// closed.
inline constexpr const char kGapMaxBytes[] = "FIX_GAP_MAX_BYTES";
/// The provider's I/O threads, which all its sessions share; the first session's value counts.
inline constexpr const char kIoThreads[] = "FIX_IO_THREADS";

/// The longest heartbeat interval a session takes, in seconds.
inline constexpr long kMaxHeartbeatSeconds = 3600;

}  // namespace orvo::fix::settings
