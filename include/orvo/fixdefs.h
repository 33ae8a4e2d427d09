/// @file
/// IFixDefs: the codes of the trading protocol, as named constants.
///
/// Most groups carry the values of FIX protocol fields (the prefix is the FIX field's name in
/// capitals); the channel mask and the ORVO groups are this system's own. Every constant is
/// defined once in the library and exported as data, so that all modules read one definition at
/// run time. IFixDefs is a holder: it is never instantiated. A field holds exactly one code of a
/// group, except the channels, which are bits to combine.
/// Threads: the constants never change; read them from any thread.
///
/// Example:
/// @code
///   message.setValue("269", IFixDefs::MDENTRYTYPE_BID);  // "0", a bid
///   long channels = IFixDefs::CHANNEL_MARKET_DATA | IFixDefs::CHANNEL_NEWS;
/// @endcode
#pragma once

#include "orvo/export.h"

class ORVO_API IFixDefs {
 public:
  /// Market data entry types (FIX MDEntryType; "B" to "H" are this system's own). These are the
  /// platform's codes, not FIX 4.4's: VOLUME is "H" and ASKOPEN/ASKCLOSE are "B"/"C", where FIX 4.4
  /// has TradeVolume "B" and OpenInterest "C"; never mix them with FIX's MDEntryType values.
  static char const* const MDENTRYTYPE_BID;
  static char const* const MDENTRYTYPE_ASK;
  static char const* const MDENTRYTYPE_BIDOPEN;
  static char const* const MDENTRYTYPE_BIDCLOSE;
  static char const* const MDENTRYTYPE_HIGH;
  static char const* const MDENTRYTYPE_LOW;
  static char const* const MDENTRYTYPE_ASKOPEN;
  static char const* const MDENTRYTYPE_ASKCLOSE;
  static char const* const MDENTRYTYPE_BIDHIGH;
  static char const* const MDENTRYTYPE_BIDLOW;
  static char const* const MDENTRYTYPE_ASKHIGH;
  static char const* const MDENTRYTYPE_ASKLOW;
  static char const* const MDENTRYTYPE_VOLUME;

  /// Market data request reject reasons (FIX MDReqRejReason).
  static char const* const MDREQREJREASON_UNKNOWNSYMBOL;
  static char const* const MDREQREJREASON_DUPLICATEDMDREQID;
  static char const* const MDREQREJREASON_PERMISSIONS;
  static char const* const MDREQREJREASON_SUBSCRIPTIONREQUESTTYPE;
  static char const* const MDREQREJREASON_MDENTRYTYPE;
  static char const* const MDREQREJREASON_TRADINGSESSIONID;
  static char const* const MDREQREJREASON_UNSUPPORTEDSCOPE;

  /// Market data update actions (FIX MDUpdateAction).
  static int const MDUPDATEACTION_ADD;
  static int const MDUPDATEACTION_UPDATE;
  static int const MDUPDATEACTION_DELETE;

  /// Quote conditions (FIX QuoteCondition).
  static char const* const QUOTECONDITION_ACTIVE;
  static char const* const QUOTECONDITION_INACTIVE;

  /// Quote types (FIX QuoteType).
  static int const QUOTETYPE_INDICATIVE;
  static int const QUOTETYPE_TRADEABLE;

  /// Subscription request types (FIX SubscriptionRequestType).
  static char const* const SUBSCRIPTIONREQUESTTYPE_SNAPSHOT;
  static char const* const SUBSCRIPTIONREQUESTTYPE_SUBSCRIBE;
  static char const* const SUBSCRIPTIONREQUESTTYPE_UNSUBSCRIBE;

  /// Trading session modes (FIX TradSesMode).
  static int const TRADSESMODE_TESTING;
  static int const TRADSESMODE_SIMULATED;
  static int const TRADSESMODE_PRODUCTION;

  /// Trading session states (FIX TradSesStatus).
  static int const TRADSESSTATUS_UNKNOWN;
  static int const TRADSESSTATUS_HALTED;
  static int const TRADSESSTATUS_OPEN;
  static int const TRADSESSTATUS_CLOSED;
  static int const TRADSESSTATUS_PREOPEN;
  static int const TRADSESSTATUS_PRECLOSE;
  static int const TRADSESSTATUS_REQUESTREJECTED;

  /// User states (FIX UserStatus).
  static int const USERSTATUS_LOGGEDIN;
  static int const USERSTATUS_NOTLOGGEDIN;
  static int const USERSTATUS_USERNOTRECOGNISED;
  static int const USERSTATUS_PASSWORDINCORRECT;
  static int const USERSTATUS_PASSWORDCHANGED;
  static int const USERSTATUS_OTHER;

  /// Business reject reasons (FIX BusinessRejectReason).
  static int const BUSINESSREJECTREASON_OTHER;
  static int const BUSINESSREJECTREASON_UNKNOWN_ID;
  static int const BUSINESSREJECTREASON_UNKNOWN_SECURITY;
  static int const BUSINESSREJECTREASON_UNSUPPORTED_MESSAGE_TYPE;
  static int const BUSINESSREJECTREASON_APPLICATION_NOT_AVAILABLE;
  static int const BUSINESSREJECTREASON_CONDITIONALLY_REQUIRED_FIELD_MISSING;
  static int const BUSINESSREJECTREASON_NOT_AUTHORIZED;

  /// Urgency (FIX Urgency).
  static int const URGENCY_NORMAL;
  static int const URGENCY_FLASH;
  static int const URGENCY_BACKGROUND;

  /// Channels: a bit mask, one bit per kind of traffic. CHANNEL_TRADING_DATA is every channel
  /// but market data; CHANNEL_SETTING_DEFAULT selects none.
  static long const CHANNEL_SETTING_DEFAULT;
  static long const CHANNEL_MARKET_DATA;
  static long const CHANNEL_EXECUTION_REPORT;
  static long const CHANNEL_POSITION_REPORT;
  static long const CHANNEL_COLLATERAL_REPORT;
  static long const CHANNEL_EMAIL;
  static long const CHANNEL_NEWS;
  static long const CHANNEL_TRADING_SESSION_STATUS;
  static long const CHANNEL_SECURITY_STATUS;
  static long const CHANNEL_RFQ;
  static long const CHANNEL_OTHER;
  static long const CHANNEL_TRADING_DATA;

  /// Continuous-response markers.
  static int const ORVOCONTINUOUS_SINGLE;
  static int const ORVOCONTINUOUS_PACKET;
  static int const ORVOCONTINUOUS_END;

  /// Request reject reasons.
  static int const ORVOREQUESTREJECTREASON_UNKNOWN;
  static int const ORVOREQUESTREJECTREASON_GENERIC;
  static int const ORVOREQUESTREJECTREASON_DATA_NOT_FOUND;
  static int const ORVOREQUESTREJECTREASON_TRADING_SESSION_NOT_FOUND;
  static int const ORVOREQUESTREJECTREASON_OTHER;

  /// Timing intervals, in increasing length.
  static int const ORVOTIMINGINTERVAL_TICK;
  static int const ORVOTIMINGINTERVAL_MIN1;
  static int const ORVOTIMINGINTERVAL_MIN5;
  static int const ORVOTIMINGINTERVAL_MIN15;
  static int const ORVOTIMINGINTERVAL_MIN30;
  static int const ORVOTIMINGINTERVAL_HOUR1;
  static int const ORVOTIMINGINTERVAL_DAY1;
  static int const ORVOTIMINGINTERVAL_WEEK1;
  static int const ORVOTIMINGINTERVAL_MONTH1;

  /// Extended timing intervals: multi-hour intervals written as text.
  static char const* const ORVOTIMINGINTERVALEX_H2;
  static char const* const ORVOTIMINGINTERVALEX_H3;
  static char const* const ORVOTIMINGINTERVALEX_H4;
  static char const* const ORVOTIMINGINTERVALEX_H6;
  static char const* const ORVOTIMINGINTERVALEX_H8;
};
