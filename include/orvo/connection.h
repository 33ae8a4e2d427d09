/// @file
/// Connection parameters: everything a transport provider needs to reach a server and log in.
///
/// ConParams keeps its own heap copies of every text it is given, and a table of optional
/// parameters whose entries are DATATYPE_POINTER entries pointing to malloc'ed value texts (the
/// form UrlElement::getParams produces). A text setter given null clears the field; a setter given
/// a pointer into the record's own texts behaves as if given a copy.
///
/// Ownership: the record owns its texts, its optional-parameter table and every value in it. The
/// getters return pointers into the record, valid until that field changes or the record is
/// destroyed; callers never free them. getOptionalParameters() lends the table itself: entries
/// added through it must follow the table form. cloneOptionalParameters() returns a new table that
/// the caller owns: free() each value, then delete the table. Copies and assignments are deep.
/// Errors: setUrl throws IllegalRequestException* for a URL it cannot take apart or refuses, and
/// lets the table's GenericException* "Type mismatch" through for a params table holding a
/// non-pointer entry, changing nothing; the catcher deletes the exception. clear() and the
/// destructor never throw. Threads: no locking; one thread at a time per record.
///
/// Example:
/// @code
///   ConParams params;
///   params.setUrl("HTTP:https://host.example.com/gateway", true, nullptr);   // port 443
///   params.setUid("trader");
///   params.setOptionalParameter(COptionalParametersConst::CHECK_SSL_ERROR, "Y");
///   char name[] = "CHECK_SSL_ERROR", fallback[] = "N";
///   const char* check = params.getOptionalParameter(name, fallback);          // "Y"
/// @endcode
#pragma once

#include "orvo/export.h"
#include "orvo/storage.h"

/// Names and defaults of the optional parameters the library knows by name.
class ORVO_API COptionalParametersConst {
 public:
  COptionalParametersConst() = delete;

  static const char* const CHECK_SSL_ERROR;          ///< "CHECK_SSL_ERROR"
  static const char* const CHECK_SSL_ERROR_DEFAULT;  ///< "N"
};

class ORVO_API ConParams {
 public:
  /// Empty (isEmpty() is true), ports -1, the proxy HTTP/1.1 flag true, an empty parameter table.
  ConParams();
  /// Deep copy; the copy always has a table of its own, empty when other has none.
  ConParams(const ConParams& other);
  /// Deep copy. On an exception (from cloning other's table) the target keeps its old contents.
  ConParams& operator=(const ConParams& other);
  ~ConParams();

  void setName(const char* name);
  void setTransportProvider(const char* transportProvider);
  void setHost(const char* host);
  void setPort(int port);
  void setUseHttp(bool useHttp);
  void setUseHex(bool useHex);
  void setSecure(bool secure);
  void setScript(const char* script);
  void setApp(const char* app);
  void setUid(const char* uid);
  void setUpwd(const char* upwd);
  void setUseProxy(bool useProxy);
  void setProxyHost(const char* proxyHost);
  void setProxyPort(int proxyPort);
  void setProxyUid(const char* proxyUid);
  void setProxyPwd(const char* proxyPwd);
  void setProxyHTTP11(bool proxyHTTP11);
  void setHttpUid(const char* httpUid);
  void setHttpPwd(const char* httpPwd);
  void setFullUrl(const char* fullUrl);
  void setProxyType(const char* proxyType);
  void setCAInfoFilePath(const char* caInfoFilePath);
  void setProxyAuthenticationRealm(const char* realm);
  /// Neither writes through its argument.
  void setAgent(char* agent);
  void setAppInfo(char* appInfo);
  void setMsgFlags(long msgFlags);
  void setPACUrl(const char* pacUrl);
  void setCheckConnection(bool checkConnection);
  void setDoNotHashPassword(bool doNotHashPassword);

  const char* getName() const;
  const char* getTransportProvider() const;
  const char* getHost() const;
  int getPort() const;
  bool getUseHttp() const;
  bool getUseHex() const;
  bool getSecure() const;
  const char* getScript() const;
  const char* getApp() const;
  const char* getUid() const;
  const char* getUpwd() const;
  bool getUseProxy() const;
  const char* getProxyHost() const;
  int getProxyPort() const;
  const char* getProxyUid() const;
  const char* getProxyPwd() const;
  bool getProxyHTTP11() const;
  const char* getHttpUid() const;
  const char* getHttpPwd() const;
  const char* getFullUrl() const;
  const char* getProxyType() const;
  const char* getCAInfoFilePath() const;
  const char* getProxyAuthenticationRealm() const;
  const char* getAgent() const;
  const char* getAppInfo() const;
  long getMsgFlags() const;
  const char* getPACUrl() const;
  bool getCheckConnection() const;
  bool getDoNotHashPassword() const;

  /// Releases every text and the parameter table (the record then has none until setUrl is given
  /// a table); message flags, check-connection and do-not-hash-password keep their values.
  void clear();
  /// True exactly when the host is unset; an empty host "" counts as set.
  bool isEmpty() const;

  /// Fills the provider, full URL, HTTP, hex and secure flags, host, port, script and app from
  /// "provider:rest", where rest is "scheme:server" when it holds "//" and the server otherwise.
  /// For "http"/"https" (any case) the "//" is skipped, a port below 1 becomes 443 (secure) or 80,
  /// the host ends at a '/', '?' or '#', and a path after the host gives script and app. A
  /// bracketed IPv6 literal ("[::1]:9000") is the host, stored without its brackets. The
  /// optional parameters are emptied, and replaced by a copy of params when it is not null (the
  /// caller keeps params). A null url only resets the URL fields.
  /// Two consequences surprise some callers: a port in the URL leaves script and app empty
  /// ("https://srv:8443/gw/app" gives neither), and a scheme other than http/https keeps its
  /// "//" in the host ("TCP:tcp://srv:9000" gives the host "//srv"); a non-HTTP URL gets no
  /// default port.
  /// Refused with IllegalRequestException*, after resetting the URL fields as a null url does
  /// (the message never quotes the URL): no ':' after the provider; "//" without a ':' after a
  /// scheme; credentials ("user:password@") before the host, which belong in setUid/setUpwd or
  /// setHttpUid/setHttpPwd; an unclosed '[' or text between ']' and the port; a port above 65535.
  /// params is checked and copied before anything changes, so its "Type mismatch" (or exhausted
  /// memory) leaves the record as it was, its own table included.
  void setUrl(const char* url, bool secure, StdHashTable* params);

  /// Stores a copy of value (null stores a null value) under name; does nothing without a table
  /// or for a null name.
  void setOptionalParameter(const char* name, const char* value);
  /// The record's value for name, or defaultValue itself when there is none (no table, no entry,
  /// an entry of another type, or a null value).
  char* getOptionalParameter(char* name, char* defaultValue);
  /// The record's own table, or null after clear().
  StdHashTable* getOptionalParameters();
  /// Frees every value and empties the table, which stays. Never throws.
  void clearOptionalParameters();
  /// A new table, owned by the caller, with a copy of every value of source (empty for null).
  /// Throws GenericException* "Type mismatch" when source holds a non-pointer entry, leaking
  /// nothing. Walks source with its own cursor.
  StdHashTable* cloneOptionalParameters(StdHashTable* source);

 private:
  struct Bare {};
  ORVO_NO_EXPORT explicit ConParams(Bare) noexcept;
  ORVO_NO_EXPORT void copyFrom(const ConParams& other);
  ORVO_NO_EXPORT void swap(ConParams& other) noexcept;
  ORVO_NO_EXPORT void releaseAll() noexcept;
  ORVO_NO_EXPORT void resetUrlFields() noexcept;
  /// Calls f with a pointer to each text member, in declaration order.
  template <class F>
  ORVO_NO_EXPORT static void forEachText(F f);

  char* m_name = nullptr;
  char* m_transportProvider = nullptr;
  char* m_host = nullptr;
  int m_port = -1;
  bool m_useHttp = false;
  bool m_useHex = false;
  bool m_secure = false;
  char* m_script = nullptr;
  char* m_app = nullptr;
  char* m_uid = nullptr;
  char* m_upwd = nullptr;
  bool m_useProxy = false;
  char* m_proxyHost = nullptr;
  int m_proxyPort = -1;
  char* m_proxyUid = nullptr;
  char* m_proxyPwd = nullptr;
  bool m_proxyHTTP11 = true;
  char* m_httpUid = nullptr;
  char* m_httpPwd = nullptr;
  char* m_fullUrl = nullptr;
  char* m_proxyType = nullptr;
  char* m_caInfoFilePath = nullptr;
  char* m_proxyAuthenticationRealm = nullptr;
  char* m_agent = nullptr;
  char* m_appInfo = nullptr;
  long m_msgFlags = 0;
  char* m_pacUrl = nullptr;
  bool m_checkConnection = false;
  bool m_doNotHashPassword = false;
  StdHashTable* m_optionalParameters =
      nullptr;  ///< owned, with every value in it; null after clear
};
