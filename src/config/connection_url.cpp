#include "config/connection_url.h"

#include <algorithm>
#include <climits>

#include "common/decimal.h"
#include "config/ascii_case.h"

namespace orvo::detail {
namespace {

constexpr std::string_view::size_type npos = std::string_view::npos;

constexpr int kMaxPort = 65535;

// The application is the last segment of a path; the script is what comes before its separator.
void splitPath(std::string_view path, ConnectionUrl& parts) {
  const auto appSeparator = path.rfind('/');
  if (appSeparator == npos) {
    parts.script = path;
    parts.app = path;
  } else {
    parts.script = path.substr(0, appSeparator);
    parts.app = path.substr(appSeparator + 1);
  }
}

}  // namespace

int readPortNumber(std::string_view text) noexcept {
  return static_cast<int>(
      scanDecimal(text.data(), text.data() + text.size(), INT_MIN, INT_MAX).value);
}

std::optional<ConnectionUrl> parseConnectionUrl(std::string_view url, bool secure,
                                                const char** problem) {
  const auto providerEnd = url.find(':');
  if (providerEnd == npos) {
    *problem = "Connection URL has no ':' after its provider name";
    return std::nullopt;
  }
  ConnectionUrl parts;
  parts.provider = url.substr(0, providerEnd);
  const std::string_view rest = url.substr(providerEnd + 1);
  parts.fullUrl = rest;

  std::string_view server = rest;
  if (rest.find("//") != npos) {
    const auto schemeEnd = rest.find(':');
    if (schemeEnd == npos) {
      *problem = "Connection URL has \"//\" but no ':' after a scheme";
      return std::nullopt;
    }
    const std::string_view scheme = rest.substr(0, schemeEnd);
    parts.http =
        equalsIgnoringAsciiCase(scheme, "http") || equalsIgnoringAsciiCase(scheme, "https");
    server = rest.substr(schemeEnd + 1);
    // The two characters after "http:" are normally "//"; never drop more than there is.
    if (parts.http) server.remove_prefix(server.size() < 2 ? server.size() : 2);
  }

  // Credentials belong in the record's own fields, never in its host or port. For HTTP the
  // server's authority ends at its first '/', '?' or '#' (a path may hold an '@'); otherwise it
  // is the whole server part.
  const auto authorityEndOf = [&parts](std::string_view text) {
    if (!parts.http) return text.size();
    std::string_view::size_type end = 0;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#') ++end;
    return end;
  };
  const auto at = server.find('@');
  if (at != npos && at < authorityEndOf(server.substr(0, at + 1))) {
    *problem =
        "Connection URL holds credentials before its host; set them with setUid and setUpwd "
        "or setHttpUid and setHttpPwd";
    return std::nullopt;
  }

  if (!server.empty() && server.front() == '[') {
    // A bracketed IPv6 literal is the host, without its brackets; a port follows "]:".
    const auto close = server.find(']');
    if (close == npos || close > authorityEndOf(server)) {
      *problem = "Connection URL has an unclosed '[' in its host";
      return std::nullopt;
    }
    std::string_view after = server.substr(close + 1);
    server = server.substr(1, close - 1);
    if (!after.empty() && after.front() == ':') {
      parts.port = readPortNumber(after.substr(1));
      after = {};
    } else if (!after.empty() && !(parts.http && (after.front() == '/' || after.front() == '?' ||
                                                  after.front() == '#'))) {
      *problem = "Connection URL has text between ']' and the port";
      return std::nullopt;
    }
    if (parts.http && !after.empty() && after.front() == '/') {
      parts.hasPath = true;
      splitPath(after.substr(1), parts);
    }
  } else {
    const auto portStart = server.find(':');
    if (portStart != npos) {
      parts.port = readPortNumber(server.substr(portStart + 1));
      server = server.substr(0, portStart);
    }
    if (parts.http) {
      const auto pathStart = server.find('/');
      if (pathStart != npos) {
        parts.hasPath = true;
        splitPath(server.substr(pathStart + 1), parts);
        server = server.substr(0, pathStart);
      }
      // The host ends at a query or fragment too.
      server = server.substr(0, std::min(server.find('?'), server.find('#')));
    }
  }
  if (parts.port > kMaxPort) {
    *problem = "Connection URL names a port above 65535";
    return std::nullopt;
  }
  if (parts.http && parts.port < 1) parts.port = secure ? 443 : 80;
  parts.host = server;
  return parts;
}

}  // namespace orvo::detail
