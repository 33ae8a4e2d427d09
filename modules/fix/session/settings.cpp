#include "settings.h"

#include <orvo/orvo.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace orvo::fix::transport {
namespace {

[[noreturn]] void refuse(const std::string& text) {
  throw new IllegalRequestException(text.c_str());
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Field values go onto the wire between '=' and SOH: no control characters.
bool fitsAField(std::string_view value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Reads the optional parameters of a const record (the table's reads are not const).
class Optional {
 public:
  explicit Optional(const ConParams& params) : copy_(params) {}

  // The value, or null when the parameter is not set.
  const char* text(const char* name) {
    char fallback[] = "";
    std::string key(name);
    const char* value = copy_.getOptionalParameter(key.data(), fallback);
    return value == fallback ? nullptr : value;
  }

  std::string textOr(const char* name, const char* defaultValue) {
    const char* value = text(name);
    if (value == nullptr) return defaultValue;
    if (!fitsAField(value))
      refuse(std::string("the setting ") + name + " holds a control character");
    return value;
  }

  long number(const char* name, long defaultValue, long lowest, long highest) {
    const char* value = text(name);
    if (value == nullptr) return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || errno != 0 || parsed < lowest || parsed > highest) {
      refuse(std::string("the setting ") + name + " must be a whole number from " +
             std::to_string(lowest) + " to " + std::to_string(highest) + ", not \"" + value + "\"");
    }
    return parsed;
  }

  bool flag(const char* name, bool defaultValue) {
    const char* value = text(name);
    if (value == nullptr) return defaultValue;
    if (equalsIgnoringCase(value, "Y")) return true;
    if (equalsIgnoringCase(value, "N")) return false;
    refuse(std::string("the setting ") + name + " must be Y or N, not \"" + value + "\"");
  }

 private:
  ConParams copy_;
};

std::string compId(Optional& optional, const char* name) {
  std::string value = optional.textOr(name, "");
  if (value.empty()) refuse(std::string("the setting ") + name + " is missing or empty");
  return value;
}

// A dictionary file of a setting, or a refusal naming the setting, the file and the line.
orvo::fix::Dictionary dictionaryOf(const char* setting, const orvo::fix::DictionaryResult& loaded) {
  if (!loaded) {
    std::string where = loaded.error;
    // "venue.xml: reason" becomes "venue.xml:12: reason".
    const std::size_t colon = where.find(": ");
    if (loaded.line != 0 && colon != std::string::npos) {
      where.insert(colon, ":" + std::to_string(loaded.line));
    }
    refuse(std::string("the setting ") + setting + ": " + where);
  }
  return loaded.dictionary;
}

void readDictionaries(Optional& optional, Settings& settings) {
  const std::string application = optional.textOr(kDictionary, "");
  const std::string transport = optional.textOr(kTransportDictionary, "");
  const bool fixt = settings.beginString == "FIXT.1.1";
  if (!transport.empty() && !fixt) {
    refuse(std::string("the setting ") + kTransportDictionary + " is for FIXT.1.1 sessions only");
  }
  if ((!application.empty() || !transport.empty()) && !orvo::fix::Dictionary::can_load_xml()) {
    refuse("this build reads no XML dictionaries (" + std::string(kDictionary) + ")");
  }
  if (!transport.empty()) {
    settings.session =
        dictionaryOf(kTransportDictionary, orvo::fix::Dictionary::load_file(transport));
  }
  if (application.empty()) return;
  settings.application = dictionaryOf(
      kDictionary, transport.empty() ? orvo::fix::Dictionary::load_file(application)
                                     : orvo::fix::Dictionary::load_files(transport, application));
  const orvo::fix::Dictionary& d = settings.application;
  if (d.begin_string() != settings.beginString) {
    refuse(std::string("the setting ") + kDictionary + ": " + application + " is " +
           d.begin_string() + ", the session " + settings.beginString);
  }
  if (!d.is_header_tag(49)) {
    refuse(std::string("the setting ") + kDictionary + ": " + application +
           " has no standard header; give FIXT.1.1's transport file as " + kTransportDictionary);
  }
}

}  // namespace

bool namesFixProvider(const char* provider) {
  return provider != nullptr && equalsIgnoringCase(provider, "FIX");
}

std::string Settings::fileStem() const {
  std::string stem = beginString + "-" + senderCompId + "-" + targetCompId;
  // CompIDs are free text; keep the file name to characters every file system takes.
  for (char& c : stem) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  return stem;
}

Settings readSettings(const ConParams& params) {
  const char* provider = params.getTransportProvider();
  if (!namesFixProvider(provider)) {
    refuse("the connection names the transport provider \"" +
           std::string(provider != nullptr ? provider : "") + "\", not \"FIX\"");
  }
  if (params.getUseHttp()) {
    refuse("the FIX transport connects over TCP (FIX:host:port), not HTTP");
  }
  Settings settings;
  if (params.getHost() == nullptr || *params.getHost() == '\0') {
    refuse("the connection names no host");
  }
  if (params.getPort() > 65535)
    refuse("the port " + std::to_string(params.getPort()) + " is out of range");

  Optional optional(params);
  settings.senderCompId = compId(optional, kSenderCompId);
  settings.targetCompId = compId(optional, kTargetCompId);
  settings.beginString = optional.textOr(kBeginString, "FIX.4.4");
  if (settings.beginString != "FIX.4.2" && settings.beginString != "FIX.4.4" &&
      settings.beginString != "FIXT.1.1") {
    refuse("the setting " + std::string(kBeginString) +
           " must be FIX.4.2, FIX.4.4 or FIXT.1.1, not \"" + settings.beginString + "\"");
  }
  if (settings.beginString == "FIXT.1.1") {
    settings.defaultApplVerId = optional.textOr(kDefaultApplVerId, "9");
  }
  readDictionaries(optional, settings);
  const auto refused = [&optional](const char* name) {
    return optional.flag(name, false) ? orvo::fix::Unknown::refuse : orvo::fix::Unknown::keep;
  };
  settings.decoding.unknown_fields = refused(kRefuseUnknownFields);
  settings.decoding.user_defined_fields = refused(kRefuseUserDefinedFields);
  settings.decoding.unknown_messages = refused(kRefuseUnknownMessages);
  if (optional.flag(kUnknownFieldsStayInGroups, false)) {
    settings.decoding.unknown_in_group = orvo::fix::UnknownInGroup::stay_in_entry;
  }
  settings.heartbeatSeconds =
      static_cast<int>(optional.number(kHeartbeatInterval, 30, 0, kMaxHeartbeatSeconds));
  settings.resetOnLogon = optional.flag(kResetOnLogon, false);
  settings.storeDirectory = optional.textOr(kStoreDirectory, "");
  settings.logDirectory = optional.textOr(kLogDirectory, "");
  settings.logNames = optional.flag(kLogNames, false);
  settings.logonTimeout =
      std::chrono::milliseconds(optional.number(kLogonTimeout, 10000, 1, 600000));
  settings.reconnect = optional.flag(kReconnect, false);
  settings.reconnectMinDelay =
      std::chrono::milliseconds(optional.number(kReconnectMinDelay, 100, 1, 600000));
  settings.reconnectMaxDelay =
      std::chrono::milliseconds(optional.number(kReconnectMaxDelay, 5000, 1, 3600000));
  if (settings.reconnectMaxDelay < settings.reconnectMinDelay) {
    refuse("the setting " + std::string(kReconnectMaxDelay) + " is below " + kReconnectMinDelay);
  }
  settings.reconnectAttempts = static_cast<int>(optional.number(kReconnectAttempts, 0, 0, 1000000));
  settings.resendRetry = std::chrono::milliseconds(optional.number(kResendRetry, 5000, 1, 600000));
  settings.gapTimeout = std::chrono::milliseconds(optional.number(kGapTimeout, 30000, 1, 3600000));
  settings.gapReset = optional.flag(kGapReset, false);
  settings.gapMaxMessages =
      static_cast<std::size_t>(optional.number(kGapMaxMessages, 10000, 1, 10000000));
  settings.gapMaxBytes =
      static_cast<std::size_t>(optional.number(kGapMaxBytes, 16 * 1024 * 1024, 1024, 2147483647));
  settings.ioThreads = static_cast<int>(optional.number(kIoThreads, 1, 1, 64));

  if (params.getUid() != nullptr) {
    settings.username = params.getUid();
    if (!fitsAField(settings.username)) refuse("the user name holds a control character");
  }
  if (params.getUpwd() != nullptr) {
    settings.password = params.getUpwd();
    if (!fitsAField(settings.password)) refuse("the password holds a control character");
  }
  return settings;
}

}  // namespace orvo::fix::transport
