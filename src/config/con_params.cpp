#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "config/connection_url.h"
#include "config/param_table.h"
#include "orvo/connection.h"
#include "orvo/exceptions.h"

const char* const COptionalParametersConst::CHECK_SSL_ERROR = "CHECK_SSL_ERROR";
const char* const COptionalParametersConst::CHECK_SSL_ERROR_DEFAULT = "N";

using orvo::detail::dupText;
using orvo::detail::MallocText;
using orvo::detail::replaceText;

namespace {

void releaseText(char*& field) noexcept {
  std::free(field);
  field = nullptr;
}

void destroyParamTable(StdHashTable*& table) noexcept {
  if (table == nullptr) return;
  orvo::detail::ParamTableDeleter()(table);
  table = nullptr;
}

MallocText copyOf(std::string_view text) {
  return MallocText(dupText(text.data(), text.size()));
}

}  // namespace

template <class F>
void ConParams::forEachText(F f) {
  for (char* ConParams::*field :
       {&ConParams::m_name, &ConParams::m_transportProvider, &ConParams::m_host,
        &ConParams::m_script, &ConParams::m_app, &ConParams::m_uid, &ConParams::m_upwd,
        &ConParams::m_proxyHost, &ConParams::m_proxyUid, &ConParams::m_proxyPwd,
        &ConParams::m_httpUid, &ConParams::m_httpPwd, &ConParams::m_fullUrl,
        &ConParams::m_proxyType, &ConParams::m_caInfoFilePath,
        &ConParams::m_proxyAuthenticationRealm, &ConParams::m_agent, &ConParams::m_appInfo,
        &ConParams::m_pacUrl}) {
    f(field);
  }
}

ConParams::ConParams(Bare) noexcept {}

ConParams::ConParams() : m_optionalParameters(new StdHashTable) {}

// Delegating first makes the record complete, so a throw while copying runs the destructor.
ConParams::ConParams(const ConParams& other) : ConParams(Bare{}) {
  copyFrom(other);
}

ConParams& ConParams::operator=(const ConParams& other) {
  if (this != &other) {
    ConParams copy(other);
    swap(copy);
  }
  return *this;
}

ConParams::~ConParams() {
  releaseAll();
}

void ConParams::copyFrom(const ConParams& other) {
  forEachText([&](char* ConParams::*field) { this->*field = dupText(other.*field); });
  m_port = other.m_port;
  m_useHttp = other.m_useHttp;
  m_useHex = other.m_useHex;
  m_secure = other.m_secure;
  m_useProxy = other.m_useProxy;
  m_proxyPort = other.m_proxyPort;
  m_proxyHTTP11 = other.m_proxyHTTP11;
  m_msgFlags = other.m_msgFlags;
  m_checkConnection = other.m_checkConnection;
  m_doNotHashPassword = other.m_doNotHashPassword;
  m_optionalParameters = orvo::detail::cloneParamTable(other.m_optionalParameters).release();
}

void ConParams::swap(ConParams& other) noexcept {
  forEachText([&](char* ConParams::*field) { std::swap(this->*field, other.*field); });
  std::swap(m_port, other.m_port);
  std::swap(m_useHttp, other.m_useHttp);
  std::swap(m_useHex, other.m_useHex);
  std::swap(m_secure, other.m_secure);
  std::swap(m_useProxy, other.m_useProxy);
  std::swap(m_proxyPort, other.m_proxyPort);
  std::swap(m_proxyHTTP11, other.m_proxyHTTP11);
  std::swap(m_msgFlags, other.m_msgFlags);
  std::swap(m_checkConnection, other.m_checkConnection);
  std::swap(m_doNotHashPassword, other.m_doNotHashPassword);
  std::swap(m_optionalParameters, other.m_optionalParameters);
}

void ConParams::releaseAll() noexcept {
  forEachText([&](char* ConParams::*field) { releaseText(this->*field); });
  destroyParamTable(m_optionalParameters);
}

void ConParams::clear() {
  releaseAll();
  m_port = -1;
  m_proxyPort = -1;
  m_useHttp = false;
  m_useHex = false;
  m_secure = false;
  m_useProxy = false;
  m_proxyHTTP11 = true;
}

bool ConParams::isEmpty() const {
  return m_host == nullptr;
}

// ---------------------------------------------------------------- plain fields

void ConParams::setName(const char* name) {
  replaceText(m_name, name);
}
void ConParams::setTransportProvider(const char* transportProvider) {
  replaceText(m_transportProvider, transportProvider);
}
void ConParams::setHost(const char* host) {
  replaceText(m_host, host);
}
void ConParams::setPort(int port) {
  m_port = port;
}
void ConParams::setUseHttp(bool useHttp) {
  m_useHttp = useHttp;
}
void ConParams::setUseHex(bool useHex) {
  m_useHex = useHex;
}
void ConParams::setSecure(bool secure) {
  m_secure = secure;
}
void ConParams::setScript(const char* script) {
  replaceText(m_script, script);
}
void ConParams::setApp(const char* app) {
  replaceText(m_app, app);
}
void ConParams::setUid(const char* uid) {
  replaceText(m_uid, uid);
}
void ConParams::setUpwd(const char* upwd) {
  replaceText(m_upwd, upwd);
}
void ConParams::setUseProxy(bool useProxy) {
  m_useProxy = useProxy;
}
void ConParams::setProxyHost(const char* proxyHost) {
  replaceText(m_proxyHost, proxyHost);
}
void ConParams::setProxyPort(int proxyPort) {
  m_proxyPort = proxyPort;
}
void ConParams::setProxyUid(const char* proxyUid) {
  replaceText(m_proxyUid, proxyUid);
}
void ConParams::setProxyPwd(const char* proxyPwd) {
  replaceText(m_proxyPwd, proxyPwd);
}
void ConParams::setProxyHTTP11(bool proxyHTTP11) {
  m_proxyHTTP11 = proxyHTTP11;
}
void ConParams::setHttpUid(const char* httpUid) {
  replaceText(m_httpUid, httpUid);
}
void ConParams::setHttpPwd(const char* httpPwd) {
  replaceText(m_httpPwd, httpPwd);
}
void ConParams::setFullUrl(const char* fullUrl) {
  replaceText(m_fullUrl, fullUrl);
}
void ConParams::setProxyType(const char* proxyType) {
  replaceText(m_proxyType, proxyType);
}
void ConParams::setCAInfoFilePath(const char* caInfoFilePath) {
  replaceText(m_caInfoFilePath, caInfoFilePath);
}
void ConParams::setProxyAuthenticationRealm(const char* realm) {
  replaceText(m_proxyAuthenticationRealm, realm);
}
void ConParams::setAgent(char* agent) {
  replaceText(m_agent, agent);
}
void ConParams::setAppInfo(char* appInfo) {
  replaceText(m_appInfo, appInfo);
}
void ConParams::setMsgFlags(long msgFlags) {
  m_msgFlags = msgFlags;
}
void ConParams::setPACUrl(const char* pacUrl) {
  replaceText(m_pacUrl, pacUrl);
}
void ConParams::setCheckConnection(bool checkConnection) {
  m_checkConnection = checkConnection;
}
void ConParams::setDoNotHashPassword(bool doNotHashPassword) {
  m_doNotHashPassword = doNotHashPassword;
}

const char* ConParams::getName() const {
  return m_name;
}
const char* ConParams::getTransportProvider() const {
  return m_transportProvider;
}
const char* ConParams::getHost() const {
  return m_host;
}
int ConParams::getPort() const {
  return m_port;
}
bool ConParams::getUseHttp() const {
  return m_useHttp;
}
bool ConParams::getUseHex() const {
  return m_useHex;
}
bool ConParams::getSecure() const {
  return m_secure;
}
const char* ConParams::getScript() const {
  return m_script;
}
const char* ConParams::getApp() const {
  return m_app;
}
const char* ConParams::getUid() const {
  return m_uid;
}
const char* ConParams::getUpwd() const {
  return m_upwd;
}
bool ConParams::getUseProxy() const {
  return m_useProxy;
}
const char* ConParams::getProxyHost() const {
  return m_proxyHost;
}
int ConParams::getProxyPort() const {
  return m_proxyPort;
}
const char* ConParams::getProxyUid() const {
  return m_proxyUid;
}
const char* ConParams::getProxyPwd() const {
  return m_proxyPwd;
}
bool ConParams::getProxyHTTP11() const {
  return m_proxyHTTP11;
}
const char* ConParams::getHttpUid() const {
  return m_httpUid;
}
const char* ConParams::getHttpPwd() const {
  return m_httpPwd;
}
const char* ConParams::getFullUrl() const {
  return m_fullUrl;
}
const char* ConParams::getProxyType() const {
  return m_proxyType;
}
const char* ConParams::getCAInfoFilePath() const {
  return m_caInfoFilePath;
}
const char* ConParams::getProxyAuthenticationRealm() const {
  return m_proxyAuthenticationRealm;
}
const char* ConParams::getAgent() const {
  return m_agent;
}
const char* ConParams::getAppInfo() const {
  return m_appInfo;
}
long ConParams::getMsgFlags() const {
  return m_msgFlags;
}
const char* ConParams::getPACUrl() const {
  return m_pacUrl;
}
bool ConParams::getCheckConnection() const {
  return m_checkConnection;
}
bool ConParams::getDoNotHashPassword() const {
  return m_doNotHashPassword;
}

// ---------------------------------------------------------------- optional parameters

void ConParams::setOptionalParameter(const char* name, const char* value) {
  if (m_optionalParameters != nullptr && name != nullptr) {
    orvo::detail::putParamValue(*m_optionalParameters, name, MallocText(dupText(value)));
  }
}

char* ConParams::getOptionalParameter(char* name, char* defaultValue) {
  if (m_optionalParameters == nullptr || m_optionalParameters->getType(name) != DATATYPE_POINTER) {
    return defaultValue;
  }
  auto* const value = static_cast<char*>(m_optionalParameters->getPointer(name));
  return value != nullptr ? value : defaultValue;
}

StdHashTable* ConParams::getOptionalParameters() {
  return m_optionalParameters;
}

void ConParams::clearOptionalParameters() {
  if (m_optionalParameters != nullptr) orvo::detail::releaseParamValues(*m_optionalParameters);
}

StdHashTable* ConParams::cloneOptionalParameters(StdHashTable* source) {
  return orvo::detail::cloneParamTable(source).release();
}

// ---------------------------------------------------------------- connection URL

void ConParams::resetUrlFields() noexcept {
  releaseText(m_transportProvider);
  releaseText(m_host);
  releaseText(m_script);
  releaseText(m_app);
  m_port = -1;
  m_useHttp = false;
  m_useHex = false;
  m_secure = false;
}

void ConParams::setUrl(const char* url, bool secure, StdHashTable* params) {
  if (url == nullptr) {
    resetUrlFields();
    return;
  }
  // Every part is copied out of url before any field is released: url may point into this
  // record, and a failed allocation must not leave the record half filled.
  const char* problem = nullptr;
  const std::optional<orvo::detail::ConnectionUrl> parts =
      orvo::detail::parseConnectionUrl(url, secure, &problem);
  if (!parts) {
    resetUrlFields();
    throw new IllegalRequestException(problem);
  }
  MallocText provider = copyOf(parts->provider);
  MallocText fullUrl = copyOf(parts->fullUrl);
  MallocText host = copyOf(parts->host);
  MallocText script = parts->hasPath ? copyOf(parts->script) : nullptr;
  MallocText app = parts->hasPath ? copyOf(parts->app) : nullptr;
  // The table is checked and copied first too (params may be the record's own table): a
  // foreign entry or exhausted memory leaves the record as it was, never without its table.
  // The record's own table is refilled in place when it holds the same names.
  orvo::detail::ParamTablePtr clone;
  orvo::detail::StagedParamValues staged;
  bool inPlace = false;
  if (params != nullptr) {
    inPlace = m_optionalParameters != nullptr && params != m_optionalParameters &&
              staged.prepare(*m_optionalParameters, *params);
    if (!inPlace) clone = orvo::detail::cloneParamTable(params);
  }

  // Nothing below can fail.
  resetUrlFields();
  m_secure = secure;
  m_transportProvider = provider.release();
  std::free(m_fullUrl);
  m_fullUrl = fullUrl.release();
  m_useHttp = parts->http;
  m_useHex = parts->http;
  m_port = parts->port;
  m_host = host.release();
  m_script = script.release();
  m_app = app.release();
  if (inPlace) {
    staged.commit(*m_optionalParameters);
    return;
  }
  if (!clone) {
    clearOptionalParameters();
    return;
  }
  destroyParamTable(m_optionalParameters);
  m_optionalParameters = clone.release();
}
