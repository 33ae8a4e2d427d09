#include "route.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "connect.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link::detail {
namespace {

[[noreturn]] void refuse(const std::string& what) {
  throw new IllegalRequestException(what.c_str());
}

std::string text(const char* value) {
  return value == nullptr ? std::string() : value;
}

bool equalsIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// Hosts go into request lines and headers: a control character or a space could
// smuggle a header in.
bool printable(const std::string& value) {
  for (unsigned char c : value) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// ConParams reads optional parameters through non-const members that change nothing.
std::string optionalParameter(const ConParams& params, const char* name) {
  char nameCopy[64];
  std::snprintf(nameCopy, sizeof nameCopy, "%s", name);
  const char* value =
      const_cast<ConParams&>(params).getOptionalParameter(nameCopy, nullptr);  // NOLINT
  return text(value);
}

Endpoint endpoint(const char* what, const char* host, int port, int defaultPort) {
  Endpoint e{text(host), port >= 1 ? port : defaultPort};
  if (e.host.empty()) refuse(std::string("the ") + what + " host is missing");
  if (!printable(e.host)) {
    refuse(std::string("the ") + what + " host holds a space or a control character");
  }
  if (e.port < 1 || e.port > 65535) {
    refuse(std::string("the ") + what + " port " +
           (e.port < 1 ? std::string("is missing") : std::to_string(e.port) + " is out of range") +
           " (1 to 65535)");
  }
  return e;
}

}  // namespace

std::string Endpoint::text() const {
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string Route::serverHop() const {
  return "server " + server.text();
}

std::string Route::proxyHop() const {
  return std::string(proxy == ProxyKind::socks5 ? "SOCKS5" : "HTTP") + " proxy " + proxyAt.text();
}

std::string Route::routeText() const {
  return proxy == ProxyKind::none ? "direct" : proxyHop();
}

Route readRoute(const ConParams& params, int defaultPort) {
  Route route;
  route.server = endpoint("server", params.getHost(), params.getPort(), defaultPort);

  if (!text(params.getPACUrl()).empty()) {
    refuse(
        "proxy auto-configuration (a PAC URL) is not supported: give the proxy's type, host "
        "and port instead");
  }

  route.secure = params.getSecure();
  if (route.secure) {
    if (!tlsAvailable()) {
      refuse("secure connections (TLS) are not available in this build of the FIX transport");
    }
    std::string check = optionalParameter(params, COptionalParametersConst::CHECK_SSL_ERROR);
    if (check.empty() || equalsIgnoringCase(check, "Y")) {
      route.verifyServer = true;
    } else if (equalsIgnoringCase(check, "N")) {
      route.verifyServer = false;
    } else {
      refuse(std::string(COptionalParametersConst::CHECK_SSL_ERROR) + " must be Y or N, not \"" +
             check + "\"");
    }
    route.caFile = text(params.getCAInfoFilePath());
    if (!route.caFile.empty() && !std::ifstream(route.caFile).good()) {
      refuse("the CA file \"" + route.caFile + "\" cannot be read");
    }
  }

  if (!params.getUseProxy()) return route;

  std::string type = text(params.getProxyType());
  if (type.empty() || equalsIgnoringCase(type, "HTTP")) {
    route.proxy = ProxyKind::http;
  } else if (equalsIgnoringCase(type, "SOCKS5")) {
    route.proxy = ProxyKind::socks5;
  } else {
    refuse("the proxy type \"" + type + "\" is not supported (HTTP or SOCKS5)");
  }
  route.proxyAt = endpoint("proxy", params.getProxyHost(), params.getProxyPort(), 0);
  route.proxyUser = text(params.getProxyUid());
  route.proxyPassword = text(params.getProxyPwd());
  route.http11 = params.getProxyHTTP11();
  route.realm = text(params.getProxyAuthenticationRealm());
  if (route.proxyUser.empty() && !route.proxyPassword.empty()) {
    refuse("a proxy password is given without a proxy user");
  }
  if (route.proxy == ProxyKind::http && route.proxyUser.find(':') != std::string::npos) {
    refuse("the proxy user holds a ':', which HTTP Basic authentication cannot carry");
  }
  if (route.proxy == ProxyKind::socks5 &&
      (route.proxyUser.size() > 255 || route.proxyPassword.size() > 255)) {
    refuse("the SOCKS5 proxy user and password are limited to 255 bytes each");
  }
  if (route.proxy == ProxyKind::socks5 && route.server.host.size() > 255) {
    refuse("the server host is too long for a SOCKS5 proxy (255 bytes at most)");
  }
  return route;
}

}  // namespace orvo::fix::link::detail
