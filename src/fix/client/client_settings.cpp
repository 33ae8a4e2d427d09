// ClientSettings from a QuickFIX-style session file.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "orvo/fix/client.h"

namespace orvo::fix {
namespace {

// ASCII letters only, whatever the locale; other bytes pass through unchanged, so UTF-8 text stays
// intact.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

std::string_view trimmed(std::string_view text) {
  // A carriage return counts as blank, so files with CRLF line ends read like those with LF.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Edits (insert, delete, replace) from a to b, case ignored.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit table is enough: after pass i, row[j] is the distance from the first i
  // characters of a to the first j of b. "HeartBeatInt" to "HeartBtInt" gives 2, for the deleted e
  // and a.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] must be saved before it is overwritten, as it is the diagonal neighbour of
      // the next column.
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

enum class Key {
  begin_string,
  sender,
  target,
  host,
  port,
  heartbeat,
  reset_on_logon,
  reconnect_interval,
  store,
  log,
  username,
  default_appl_ver_id,
  use_ssl,
  ca_file,
  verify_server,
  timeout,
  check_messages,
  connection_type,
  password,
  ignored,
};

struct KnownKey {
  const char* name;
  Key key;
};

constexpr KnownKey kKeys[] = {
    {"BeginString", Key::begin_string},
    {"SenderCompID", Key::sender},
    {"TargetCompID", Key::target},
    {"SocketConnectHost", Key::host},
    {"SocketConnectPort", Key::port},
    {"HeartBtInt", Key::heartbeat},
    {"ResetOnLogon", Key::reset_on_logon},
    {"ReconnectInterval", Key::reconnect_interval},
    {"FileStorePath", Key::store},
    {"FileLogPath", Key::log},
    {"Username", Key::username},
    {"DefaultApplVerID", Key::default_appl_ver_id},
    {"SocketUseSSL", Key::use_ssl},
    {"CertificationAuthoritiesFile", Key::ca_file},
    {"VerifyServer", Key::verify_server},
    {"Timeout", Key::timeout},
    {"CheckMessages", Key::check_messages},
    {"ConnectionType", Key::connection_type},
    {"Password", Key::password},
    // QuickFIX's, which a file written for it holds; they change nothing here.
    {"StartTime", Key::ignored},
    {"EndTime", Key::ignored},
    {"UseDataDictionary", Key::ignored},
    {"DataDictionary", Key::ignored},
    {"SocketNodelay", Key::ignored},
};

// Parses the whole text first and applies the settings afterwards, with line_ naming the line that
// a refusal reports. A Reader serves one text, as line_ is not set back, and origin must outlive
// it because only a view is held.
class Reader {
 public:
  explicit Reader(std::string_view origin) : origin_(origin) {}

  // Gives messages such as "session.cfg:7: not a Key=Value line". Since it never returns, flag,
  // number and known can end in it without a return value.
  [[noreturn]] void refuse(const std::string& why) const {
    throw ClientError(ClientErrorKind::settings,
                      std::string(origin_) + ":" + std::to_string(line_) + ": " + why);
  }

  // A refusal may leave out partly filled; from_text passes a local object, so its caller never
  // sees one.
  void read(std::string_view text, ClientSettings& out) {
    std::string host;
    std::string port;
    // [DEFAULT] lines first, then the session's over them.
    std::vector<std::pair<std::size_t, std::pair<Key, std::string>>> defaults;
    std::vector<std::pair<std::size_t, std::pair<Key, std::string>>> session;
    enum class Section { none, defaults, session } section = Section::none;
    bool sawSession = false;
    while (!text.empty()) {
      ++line_;
      // A last line without a newline makes find return npos, and the two min calls then keep the
      // cut and the removal within the text.
      const std::size_t end = std::min(text.find('\n'), text.size());
      std::string_view row = trimmed(text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
      // A # starts a comment only at the front of a line; later in a line it belongs to the value.
      if (row.empty() || row.front() == '#') continue;
      if (row.front() == '[') {
        const std::string name = lowered(row);
        if (name == "[default]") {
          section = Section::defaults;
        } else if (name == "[session]") {
          if (sawSession) refuse("a second [SESSION]: a client holds one session");
          sawSession = true;
          section = Section::session;
        } else {
          refuse("unknown section " + std::string(row) + " ([DEFAULT] or [SESSION])");
        }
        continue;
      }
      if (section == Section::none) refuse("a setting before [DEFAULT] or [SESSION]");
      // The first = splits the line, so a value may itself contain =. An empty value is kept, and
      // in the session it overrides a default.
      const std::size_t equals = row.find('=');
      if (equals == std::string_view::npos) refuse("not a Key=Value line");
      const std::string_view name = trimmed(row.substr(0, equals));
      const std::string value(trimmed(row.substr(equals + 1)));
      const Key key = known(name);
      (section == Section::defaults ? defaults : session).push_back({line_, {key, value}});
    }
    if (!sawSession) refuse("no [SESSION] section");
    // Applying the session last lets it overwrite the defaults, and within one list the later
    // duplicate wins. Every setting is applied, so a bad default is refused even where the session
    // replaces it.
    for (const auto* list : {&defaults, &session}) {
      for (const auto& [at, setting] : *list) {
        // Parsing has moved line_ to the end of the text; this brings it back to the setting's own
        // line for refusals in apply.
        line_ = at;
        apply(setting.first, setting.second, out, host, port);
      }
    }
    if (!host.empty() || !port.empty()) {
      if (host.empty()) refuse("SocketConnectPort without SocketConnectHost");
      if (port.empty()) refuse("SocketConnectHost without SocketConnectPort");
      // A colon in the host means an IPv6 address, which needs brackets to set it apart from the
      // port: ::1 and 5001 give FIX:[::1]:5001.
      const bool v6 = host.find(':') != std::string::npos;
      out.url = "FIX:" + (v6 ? "[" + host + "]" : host) + ":" + port;
    }
  }

 private:
  Key known(std::string_view name) const {
    const KnownKey* nearest = nullptr;
    std::size_t best = SIZE_MAX;
    for (const KnownKey& k : kKeys) {
      const std::size_t d = distance(name, k.name);
      // Distance 0 means equal apart from case, so key names match in any case.
      if (d == 0) return k.key;
      if (d < best) {
        best = d;
        nearest = &k;
      }
    }
    std::string why = "unknown key " + std::string(name);
    // A suggestion needs a near match: up to 2 edits for names of at most 8 characters, a third of
    // the length beyond that, so 4 for the 12 of "HeartBeatInt".
    if (nearest != nullptr && best <= std::max<std::size_t>(2, name.size() / 3)) {
      why += std::string(" (did you mean ") + nearest->name + "?)";
    }
    refuse(why);
  }

  bool flag(const std::string& value) const {
    const std::string v = lowered(value);
    if (v == "y") return true;
    if (v == "n") return false;
    refuse("\"" + value + "\" is not Y or N");
  }

  long number(const std::string& value, long lowest, long highest) const {
    // strtol reports overflow only through errno and never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    // The end check refuses trailing text such as "30s"; an empty value needs its own test,
    // because there end already points at the terminator.
    if (value.empty() || *end != '\0' || errno != 0 || n < lowest || n > highest) {
      refuse("\"" + value + "\" is not a whole number from " + std::to_string(lowest) + " to " +
             std::to_string(highest));
    }
    return n;
  }

  void apply(Key key, const std::string& value, ClientSettings& out, std::string& host,
             std::string& port) const {
    switch (key) {
      case Key::begin_string:
        out.begin_string = value;
        break;
      case Key::sender:
        out.sender_comp_id = value;
        break;
      case Key::target:
        out.target_comp_id = value;
        break;
      case Key::host:
        host = value;
        break;
      case Key::port:
        // Going through a number normalises the text: "05001" becomes "5001" in the URL.
        port = std::to_string(number(value, 1, 65535));
        break;
      case Key::heartbeat:
        out.heartbeat_seconds = static_cast<int>(number(value, 0, 3600));
        break;
      case Key::reset_on_logon:
        out.reset_on_logon = flag(value);
        break;
      case Key::reconnect_interval:
        // Only whether to reconnect is kept, not the interval: 0 turns it off, 30 turns it on.
        out.reconnect = number(value, 0, 3600) > 0;
        break;
      case Key::store:
        out.store_directory = value;
        break;
      case Key::log:
        out.log_directory = value;
        break;
      case Key::username:
        out.username = value;
        break;
      case Key::default_appl_ver_id:
        out.default_appl_ver_id = value;
        break;
      case Key::use_ssl:
        out.secure = flag(value);
        break;
      case Key::ca_file:
        out.ca_file = value;
        break;
      case Key::verify_server:
        out.verify_server = flag(value);
        break;
      case Key::timeout:
        out.timeout = std::chrono::milliseconds(number(value, 1, LONG_MAX));
        break;
      case Key::check_messages:
        out.check_messages = flag(value);
        break;
      case Key::connection_type:
        // Checked but stored nowhere.
        if (lowered(value) != "initiator") refuse("a client is an initiator, not " + value);
        break;
      case Key::password:
        // Password is a known key so that it gets this advice instead of "unknown key". The
        // message leaves out the value, which keeps the secret out of error output.
        refuse(
            "passwords are not kept in settings files: set ClientSettings::password from "
            "the environment or a secret store");
      case Key::ignored:
        break;
    }
  }

  std::string_view origin_;
  std::size_t line_ = 0;
};

}  // namespace

ClientSettings ClientSettings::from_text(std::string_view text, std::string_view origin) {
  ClientSettings settings;
  Reader(origin).read(text, settings);
  return settings;
}

ClientSettings ClientSettings::from_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ClientError(ClientErrorKind::settings, path + ": cannot be read");
  // An empty file yields empty text, which read then refuses for lacking a [SESSION] section.
  std::ostringstream text;
  text << in.rdbuf();
  return from_text(text.str(), path);
}

}  // namespace orvo::fix
