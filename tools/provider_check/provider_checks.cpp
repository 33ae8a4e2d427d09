// Checks of the provider's own operations: factory, identity, URLs and parameters, the session
// list and shutdown.
#include <cctype>
#include <cstring>

#include "check.h"

namespace orvo::check {
namespace {

// The URL with its provider part (before the first ':') replaced.
std::string withProvider(const std::string& url, const std::string& provider) {
  // The colon stays with the rest: "loopback:localhost:7000" with "xloopback" becomes
  // "xloopback:localhost:7000". A URL without a colon gets the provider and a colon put in front.
  const std::size_t colon = url.find(':');
  return colon == std::string::npos ? provider + ":" + url : provider + url.substr(colon);
}

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, and a plain char above 127 can be
  // negative, hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Proves first that the right version yields a provider, so that the nulls below mean a refused
// version and not a factory that never works. The versions tried are the next one up, zero and a
// negative one.
void factoryRefusesOtherVersions(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  require(provider->getInterfaceVersion() == ITransportProvider::INTERFACE_VERSION,
          "getInterfaceVersion() is not INTERFACE_VERSION");
  for (long version : {ITransportProvider::INTERFACE_VERSION + 1, 0L, -1L}) {
    // Owned at once, so a provider made against the rules is freed when require throws.
    std::unique_ptr<ITransportProvider> other(context.factory(version));
    require(other == nullptr,
            "the factory made a provider for interface version " + std::to_string(version));
  }
}

void describesItself(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  require(provider->getName() != nullptr && *provider->getName() != '\0', "getName() is empty");
  require(provider->getDescription() != nullptr, "getDescription() is null");
  require(provider->getVersion() >= 0, "getVersion() is negative");
  // Valid indexes run from 0 to the count less one. With a count of 2, indexes 0 and 1 must give a
  // known protocol, while 2 and -1 must give null instead of reading past the list.
  const long protocols = provider->getProtocolCount();
  require(protocols >= 1, "getProtocolCount() is below 1");
  for (long i = 0; i < protocols; ++i) {
    const char* protocol = provider->getProtocol(i);
    require(protocol != nullptr && (std::strcmp(protocol, ISessionStatus::CONNECT_TCP) == 0 ||
                                    std::strcmp(protocol, ISessionStatus::CONNECT_HTTP) == 0),
            "getProtocol(" + std::to_string(i) + ") is neither CONNECT_TCP nor CONNECT_HTTP");
  }
  require(provider->getProtocol(protocols) == nullptr, "getProtocol(count) is not null");
  require(provider->getProtocol(-1) == nullptr, "getProtocol(-1) is not null");
  require(!provider->hasCapability(0), "hasCapability(0) is true");
}

void acceptsItsUrlsInAnyCase(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  const std::string name = provider->getName();
  ConParams params = context.params();
  const char* named = params.getTransportProvider();
  // Both names go through upper(), so "Loopback" in the URL matches a provider called "loopback".
  // The null test is repeated in the message because a std::string can't be built from a null
  // pointer.
  require(named != nullptr && upper(named) == upper(name),
          "the URL names the provider \"" + std::string(named != nullptr ? named : "") +
              "\", not \"" + name + "\"");
  require(provider->acceptsUrl(context.url.c_str()), "acceptsUrl(URL) is false");
  require(provider->acceptsUrl(withProvider(context.url, upper(name)).c_str()),
          "acceptsUrl refuses the provider name in upper case");
  // Only the provider part differs from the accepted URL, so a provider that looks at the address
  // alone is caught here.
  require(provider->acceptsUrl(withProvider(context.url, "x" + name).c_str()) == false,
          "acceptsUrl takes another provider's URL");
  require(!provider->acceptsUrl(nullptr), "acceptsUrl(null) is true");
  require(!provider->acceptsUrl(""), "acceptsUrl(\"\") is true");
  require(!provider->acceptsUrl("no colon at all"), "acceptsUrl takes a URL without a provider");
  // Has no result to test: a refusal is an exception, which runOne turns into a failure.
  provider->checkParams(params);  // the URL given must pass
}

void refusalsNeverQuoteThePassword(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  const char* const password = "Pw-7d1e0c-never-shown";
  ConParams params = context.params();
  // The "x" in front of the name makes the URL another provider's, which gives both calls below a
  // reason to refuse parameters that are otherwise usable.
  params.setUrl(withProvider(context.url, "x" + std::string(provider->getName())).c_str(),
                context.secure, nullptr);
  params.setUpwd(password);
  // Taken before the refusals, so the last test shows that a failed createSession leaves no
  // session behind in the provider's list.
  const long before = provider->getSessionCount();
  const std::string checked = thrownMessage<IllegalRequestException>(
      "IllegalRequestException", [&] { provider->checkParams(params); });
  const std::string created = thrownMessage<IllegalRequestException>(
      "IllegalRequestException", [&] { provider->createSession(params); });
  // Both ways to a refusal are tested, as checkParams and createSession could word their messages
  // separately. An empty message fails too, so saying nothing is no way to hide the password.
  for (const std::string& message : {checked, created}) {
    require(message.find(password) == std::string::npos, "a refusal quotes the password");
    require(!message.empty(), "a refusal says nothing");
  }
  require(provider->getSessionCount() == before, "a refused session was counted");
}

// The steps build on each other: two sessions are counted, an extra reference to the first is
// taken and released, the second session is dropped, and last the provider goes while the first
// session is still held. The provider pointer is not const here because it is reset halfway
// through.
void findsAndClosesItsSessions(const Context& context) {
  std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef first(provider->createSession(context.params()));
  SessionRef second(provider->createSession(context.params()));
  require(provider->getSessionCount() == 2, "getSessionCount() is not 2 with two sessions");
  require(std::strcmp(first->getSessionId(), second->getSessionId()) != 0,
          "two sessions share an identifier");
  SessionRef found(provider->findSession(first->getSessionId()));
  // Compares addresses: findSession must hand out the very session, not a copy with the same
  // identifier.
  require(found.get() == first.get(), "findSession does not find a session by its identifier");
  require(provider->findSession(nullptr) == nullptr, "findSession(null) is not null");
  require(provider->findSession("orvo-check: no such session") == nullptr,
          "findSession finds an unknown identifier");
  require(first->getProvider() == provider.get(), "getProvider() is not the provider");
  found.reset();  // findSession's reference was a reference of its own
  // The count is of sessions, not references. It stays 2 here because first still holds the
  // session that found pointed to.
  require(provider->getSessionCount() == 2, "releasing findSession's reference ended a session");
  second.reset();
  // Goes through eventually, so the count need not have dropped at the moment the last reference
  // is released.
  require(eventually([&] { return provider->getSessionCount() == 1; }),
          "a released session is still counted");
  provider.reset();  // a session may outlive its provider
  // The session must have let go of its provider by now; a pointer kept here would dangle. Its
  // parameters have to remain readable without the provider.
  require(first->getProvider() == nullptr, "getProvider() is not null once the provider is gone");
  require(first->getConParams().getHost() != nullptr, "getConParams() lost the parameters");
}

void shutdownClosesAndRefuses(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  // The reference is held across shutdown(), so the session object still exists and can be asked
  // whether it is open.
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  provider->shutdown();
  require(!session->isOpen(), "a session is still open after shutdown()");
  thrownMessage<IllegalRequestException>("IllegalRequestException",
                                         [&] { provider->createSession(context.params()); });
  // No test follows because returning is the test; an exception would fail the check.
  provider->shutdown();  // again: nothing happens
}

void closeAllSessionsKeepsThemAlive(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  SessionRef session = openLoggedOn(*provider, context, nullptr, nullptr);
  provider->closeAllSessions();
  require(!session->isOpen(), "a session is still open after closeAllSessions()");
  // Closing is not releasing: the reference held here keeps the session in the count, whereas
  // dropping the last reference takes it out.
  require(provider->getSessionCount() == 1, "closeAllSessions() ended a referenced session");
  // An exception from open() would fail the check, so this shows that the session is still usable
  // after closeAllSessions().
  session->open();  // closed, not gone
  session->close();
}

void defaultTimeoutIsKept(const Context& context) {
  const std::unique_ptr<ITransportProvider> provider = context.newProvider();
  provider->setDefaultTimeout(4321);
  require(provider->getDefaultTimeout() == 4321, "getDefaultTimeout() is not what was set");
  // Created after the default was set, and never given a timeout of its own, so the value read
  // below can only have come from the provider.
  SessionRef session(provider->createSession(context.params()));
  require(session->getTimeout() == 4321, "a new session does not start with the default timeout");
}

}  // namespace

// The order here is the order of the run. The names are what --filter and --skip search, so
// rewording one can change what an existing command line selects. They are also kept as plain
// pointers by the watchdog, which string literals allow.
std::vector<Check> providerChecks() {
  return {
      {"the factory refuses other interface versions", factoryRefusesOtherVersions},
      {"the provider describes itself", describesItself},
      {"URLs are accepted by provider name in any case, others refused", acceptsItsUrlsInAnyCase},
      {"refusals never quote the password", refusalsNeverQuoteThePassword},
      {"findSession hands out references; sessions outlive the provider",
       findsAndClosesItsSessions},
      {"closeAllSessions closes but keeps referenced sessions", closeAllSessionsKeepsThemAlive},
      {"shutdown closes every session and refuses new ones", shutdownClosesAndRefuses},
      {"new sessions start with the default timeout", defaultTimeoutIsKept},
  };
}

}  // namespace orvo::check
