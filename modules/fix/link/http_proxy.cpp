#include "http_proxy.h"

#include <cstddef>

#include "asio/read_until.hpp"
#include "asio/streambuf.hpp"
#include "asio/write.hpp"
#include "errors.h"
#include "orvo/exceptions.h"

namespace orvo::fix::link::detail {
namespace {

// An answer's head beyond this is not a proxy talking.
constexpr std::size_t maxAnswerHead = 16 * 1024;

std::string base64(std::string_view in) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16 |
                 static_cast<unsigned char>(in[i + 1]) << 8 | static_cast<unsigned char>(in[i + 2]);
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += alphabet[v >> 6 & 63];
    out += alphabet[v & 63];
  }
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += alphabet[v >> 18 & 63];
    out += alphabet[v >> 12 & 63];
    out += i + 1 < in.size() ? alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Text from the network that ends up in an exception's message.
std::string printableText(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (c >= 0x20 && c < 0x7f) out += c;
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The realm of a Basic challenge: realm="..." (with \-escapes) or realm=token.
std::string basicRealm(std::string_view challenge) {
  challenge = trimmed(challenge);
  if (!startsWithIgnoringCase(challenge, "basic")) return {};
  for (std::size_t at = 5; at < challenge.size(); ++at) {
    if (!startsWithIgnoringCase(challenge.substr(at), "realm=")) continue;
    std::string_view rest = challenge.substr(at + 6);
    std::string realm;
    if (!rest.empty() && rest.front() == '"') {
      for (std::size_t i = 1; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        realm += rest[i];
      }
    } else {
      for (char c : rest) {
        if (c == ',' || c == ' ' || c == '\t') break;
        realm += c;
      }
    }
    return printableText(realm, 80);
  }
  return {};
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::unique_ptr<GenericException> refusal(const Route& route, const HttpAnswer& answer) {
  std::string hop = route.proxyHop();
  std::string status = "(" + std::to_string(answer.status) +
                       (answer.reason.empty() ? "" : " " + answer.reason) + ")";
  // 407 is the proxy's own refusal; some proxies (tinyproxy among them) send 401 instead.
  if (answer.status != 407 && answer.status != 401) {
    return communicationError(
        hop + " would not open a tunnel to " + route.serverHop() + " " + status, answer.status);
  }
  std::string text = route.proxyUser.empty() ? hop + " requires authentication " + status +
                                                   ": set the proxy user and password"
                                             : hop + " refused the credentials of proxy user " +
                                                   quoted(route.proxyUser) + " " + status;
  if (!answer.realm.empty()) {
    text += "; it asks for realm " + quoted(answer.realm);
    if (!route.realm.empty() && route.realm != answer.realm) {
      text += ", the parameters name realm " + quoted(route.realm);
    }
  }
  return authenticationError(text, answer.status);
}

struct Exchange {
  std::string request;
  asio::streambuf answer{maxAnswerHead};
};

}  // namespace

std::string httpConnectRequest(const Route& route) {
  const std::string target = route.server.text();
  std::string request = "CONNECT " + target + (route.http11 ? " HTTP/1.1\r\n" : " HTTP/1.0\r\n");
  if (route.http11) request += "Host: " + target + "\r\n";
  if (!route.proxyUser.empty()) {
    request += "Proxy-Authorization: Basic " + base64(route.proxyUser + ":" + route.proxyPassword) +
               "\r\n";
  }
  return request + "\r\n";
}

HttpAnswer parseHttpAnswer(std::string_view head) {
  HttpAnswer answer;
  std::size_t lineEnd = head.find("\r\n");
  if (lineEnd == std::string_view::npos) return answer;
  std::string_view line = head.substr(0, lineEnd);
  // "HTTP/" digit "." digit SP 3DIGIT [SP reason]
  if (line.size() < 12 || line.substr(0, 5) != "HTTP/" || line[6] != '.' || line[8] != ' ') {
    return answer;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(line[5]) || !digit(line[7]) || !digit(line[9]) || !digit(line[10]) ||
      !digit(line[11]) || (line.size() > 12 && line[12] != ' ')) {
    return answer;
  }
  answer.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  if (line.size() > 13) answer.reason = printableText(line.substr(13), 80);
  answer.wellFormed = true;

  std::string_view rest = head.substr(lineEnd + 2);
  while (!rest.empty()) {
    std::size_t end = rest.find("\r\n");
    std::string_view header = rest.substr(0, end);
    if (startsWithIgnoringCase(header, "proxy-authenticate:") && answer.realm.empty()) {
      answer.realm = basicRealm(header.substr(19));
    } else if (startsWithIgnoringCase(header, "www-authenticate:") && answer.realm.empty()) {
      answer.realm = basicRealm(header.substr(17));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return answer;
}

void httpConnect(asio::ip::tcp::socket& socket, const Route& route, const ProxyDone& done) {
  auto exchange = std::make_shared<Exchange>();
  exchange->request = httpConnectRequest(route);
  asio::async_write(
      socket, asio::buffer(exchange->request),
      [&socket, &route, exchange, done](const std::error_code& error, std::size_t) {
        if (error) return done(socketError("cannot send CONNECT to " + route.proxyHop(), error));
        asio::async_read_until(
            socket, exchange->answer, "\r\n\r\n",
            [&route, exchange, done](const std::error_code& readError, std::size_t headSize) {
              if (readError == asio::error::not_found) {
                return done(communicationError(
                    route.proxyHop() + " answered CONNECT with an over-long head", 0));
              }
              if (readError) {
                return done(
                    socketError("no answer to CONNECT from " + route.proxyHop(), readError));
              }
              auto data = exchange->answer.data();
              std::string head(asio::buffers_begin(data), asio::buffers_begin(data) + headSize);
              HttpAnswer answer = parseHttpAnswer(head);
              if (!answer.wellFormed) {
                return done(communicationError(
                    route.proxyHop() + " answered CONNECT with something other than HTTP", 0));
              }
              if (answer.status / 100 != 2) return done(refusal(route, answer));
              // The server speaks only after the client's first bytes; anything here is not
              // the server's.
              if (exchange->answer.size() != headSize) {
                return done(communicationError(
                    route.proxyHop() + " sent bytes beyond its answer to CONNECT", 0));
              }
              done(nullptr);
            });
      });
}

}  // namespace orvo::fix::link::detail
