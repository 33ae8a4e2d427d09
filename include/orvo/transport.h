/// @file
/// The transport plug-in boundary: reference counting, and the interfaces that transport modules
/// (ITransportProvider, ITransportSession, IOpenToken) and clients (IMessageListener,
/// ISessionStatusListener) implement. docs/transport.md describes the design at length.
///
/// A transport module exports one C entry, named by ITransportProvider::FACTORY_ENTRY, of the
/// type TransportProviderFactory. A client loads the module with LoadLibraryA, finds the entry
/// with GetProcAddress, asks it for a provider, and opens sessions through the provider.
///
/// Ownership:
/// - Reference-counted objects (sessions, tokens) start with a count of 1 that belongs to their
/// @code
///   creator; the caller that receives one from an operation owns that reference. Every further
///   holder calls addRef() when it takes the pointer and release() when it lets go; the last
///   release() destroys the object in the module that made it. Never delete one.
/// @endcode
/// - A provider belongs to the client that asked the factory for it; the client destroys it with
/// @code
///   delete (the virtual destructor runs the module's own code) after releasing every session
///   and token it made. Listeners belong to the client; they must outlive their registration.
/// @endcode
/// - Texts returned by these operations point into the object that returned them and stay valid
/// @code
///   while it lives; nothing here hands a text to the caller to free. Arguments are lent for the
///   call: a provider or session copies what it keeps (messages, connection parameters).
/// @endcode
/// - Failures are thrown as pointers to new objects of the GenericException family; the catcher
/// @code
///   owns and deletes them. Operations a transport cannot serve throw IllegalRequestException*.
/// @endcode
/// Threads: addRef() and release() may be called from any number of threads at once. Provider and
/// session operations may be called from any thread. Listeners are called on the session's own
/// worker thread, one call at a time, and must not throw (what they throw is discarded). From a
/// callback a listener may call the operations that do not wait (send, ping, the getters, the
/// listener registrations, close, release); those that wait for the worker (open, logon, logoff,
/// request, flush) throw IllegalRequestException* there. After close() returns, or a removal of a
/// listener, that listener is not called again; releasing a reference promises nothing of the
/// kind while other holders remain. On any session's worker nothing waits for another session's
/// worker: removals do not wait, close() only asks, and a last release() leaves the destruction to
/// the session's own worker (docs/transport.md, "Threads").
///
/// Example (the client side):
/// @code
///   auto factory = reinterpret_cast<TransportProviderFactory>(
///       GetProcAddress(LoadLibraryA("orvo_loopback.dll"), ITransportProvider::FACTORY_ENTRY));
///   std::unique_ptr<ITransportProvider> provider(
///       factory(ITransportProvider::INTERFACE_VERSION));
///   ConParams params;
///   params.setUrl("loopback:localhost:7000", false, nullptr);
///   ITransportSession* session = provider->openSession(params, &messages, &statuses);
///   session->logon(nullptr);
///   UniversalMessage order(nullptr, "D");
///   session->send(order);  // messages.onMessage(session, echo) follows on the worker thread
///   session->logoff();
///   session->release();
/// @endcode
#pragma once

#include <atomic>

#include "orvo/export.h"

class ConParams;
class GenericSessionStatus;
class IMessage;
class IOpenToken;
class ISessionStatus;
class TradingSessionDesc;
class ITransportProvider;
class ITransportSession;

/// The two operations of a reference-counted object.
class ORVO_API IAddReference {
 public:
  IAddReference() = default;
  IAddReference(const IAddReference&) = default;
  IAddReference& operator=(const IAddReference&) = default;

  virtual ~IAddReference();
  /// Both return the count after their own change.
  virtual long addRef() = 0;
  virtual long release() = 0;
};

/// Thread-safe counting: each change is one sequentially consistent read-modify-write, and each
/// call returns the value its own change produced, so exactly one release() sees 0 and deletes.
template <class Base>
class TThreadSafeAddReferenceImpl : public Base {
 public:
  TThreadSafeAddReferenceImpl() = default;
  /// Shared through pointers, never copied.
  TThreadSafeAddReferenceImpl(const TThreadSafeAddReferenceImpl&) = delete;
  TThreadSafeAddReferenceImpl& operator=(const TThreadSafeAddReferenceImpl&) = delete;
  ~TThreadSafeAddReferenceImpl() override = default;

  long addRef() override { return m_count.fetch_add(1, std::memory_order_seq_cst) + 1; }

  /// Deletes the object through its virtual destructor when the count reaches 0, and then
  /// returns 0; the pointer is no longer usable.
  long release() override {
    const long left = m_count.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<long> m_count{1};
};

/// Told of every message a session receives.
class ORVO_API IMessageListener {
 public:
  IMessageListener() = default;
  IMessageListener(const IMessageListener&) = default;
  IMessageListener& operator=(const IMessageListener&) = default;

  /// Called on the session's worker thread. The message is lent for the call: copy it (for
  /// instance into a UniversalMessage) to keep it. The session pointer is valid for the call but
  /// is not a reference: addRef() keeps it only while a reference of the listener's owner is still
  /// held, since the last release() may be closing the session and waiting for this very call.
  virtual void onMessage(ITransportSession* session, const IMessage& message) = 0;
  virtual ~IMessageListener();
};

/// Told of every change of a session's status.
class ORVO_API ISessionStatusListener {
 public:
  ISessionStatusListener() = default;
  ISessionStatusListener(const ISessionStatusListener&) = default;
  ISessionStatusListener& operator=(const ISessionStatusListener&) = default;

  /// Called on the session's worker thread, the status lent for the call. A failure comes with
  /// status code 15 and the exception that caused it in getErrorException().
  virtual void onSessionStatus(ITransportSession* session, const ISessionStatus& status) = 0;
  virtual ~ISessionStatusListener();
};

/// The entry point of a transport module: it creates the module's provider.
class ORVO_API ITransportProvider {
 public:
  /// Compile-time values, so that a module passes the version of the headers it was built with.
  enum : long {
    /// The version of these interfaces. A factory given another value returns null.
    INTERFACE_VERSION = 1,

    /// Capabilities, for hasCapability.
    CAPABILITY_SECURE = 0x01,            ///< TLS connections
    CAPABILITY_PROXY = 0x02,             ///< connections through a proxy
    CAPABILITY_ASYNC_OPEN = 0x04,        ///< beginOpen without blocking
    CAPABILITY_REQUEST_REPLY = 0x08,     ///< ITransportSession::request
    CAPABILITY_SUBSCRIPTIONS = 0x10,     ///< subscribe, unsubscribe
    CAPABILITY_TRADING_SESSIONS = 0x20,  ///< trading session lists
    CAPABILITY_HEARTBEAT = 0x40,         ///< heartbeats on idle sessions
    CAPABILITY_RECONNECT = 0x80          // restores broken connections
  };
  /// The name under which a transport module exports its TransportProviderFactory:
  /// "createTransportProvider".
  static const char* const FACTORY_ENTRY;

  ITransportProvider() = default;
  ITransportProvider(const ITransportProvider&) = default;
  ITransportProvider& operator=(const ITransportProvider&) = default;
  /// A provider's destructor closes the sessions still open; those still referenced then answer
  /// getProvider() null.
  virtual ~ITransportProvider();

  /// Identity. The name is what ConParams::getTransportProvider gives for this provider's URLs.
  virtual const char* getName() const = 0;
  virtual const char* getDescription() const = 0;
  /// The module's version as major * 10000 + minor * 100 + patch.
  virtual long getVersion() const = 0;
  /// The INTERFACE_VERSION the module was built with.
  virtual long getInterfaceVersion() const = 0;

  /// The kinds of connection served, as ISessionStatus::CONNECT_TCP and CONNECT_HTTP texts;
  /// getProtocol answers null outside 0 .. getProtocolCount() - 1.
  virtual long getProtocolCount() const = 0;
  virtual const char* getProtocol(long index) const = 0;
  /// True when the connection URL names this provider and has a shape it can serve. Never throws.
  virtual bool acceptsUrl(const char* url) const = 0;
  /// One CAPABILITY_ value.
  virtual bool hasCapability(long capability) const = 0;
  /// The port used when the parameters give none (-1 or 0).
  virtual int getDefaultPort(bool secure) const = 0;
  /// Throws IllegalRequestException* naming what the provider cannot work with; passwords are
  /// never quoted.
  virtual void checkParams(const ConParams& params) const = 0;

  /// A new session that is not open yet; the caller owns the reference. Throws as checkParams.
  virtual ITransportSession* createSession(const ConParams& params) = 0;
  /// A new session, with the listeners (either may be null) registered, opened before it is
  /// returned; the caller owns the reference. Throws the failure to open.
  virtual ITransportSession* openSession(const ConParams& params, IMessageListener* messages,
                                         ISessionStatusListener* statuses) = 0;
  /// Starts opening a session like openSession and returns at once with a token that the caller
  /// owns. Throws as checkParams.
  virtual IOpenToken* beginOpen(const ConParams& params, IMessageListener* messages,
                                ISessionStatusListener* statuses) = 0;
  /// The sessions of this provider that are still alive (a released one until its destructor
  /// has closed it).
  virtual long getSessionCount() const = 0;
  /// A new reference (the caller releases it) to the session with that identifier, or null.
  virtual ITransportSession* findSession(const char* sessionId) = 0;
  /// Logs off and closes every session; the sessions stay alive for their holders.
  virtual void closeAllSessions() = 0;

  /// The timeout new sessions start with, in milliseconds.
  virtual void setDefaultTimeout(unsigned long milliseconds) = 0;
  virtual unsigned long getDefaultTimeout() const = 0;

  /// Asks the server named by params for the trading sessions it offers, without logging on:
  /// copies up to capacity of them into sessions (an array the caller owns) and returns how many
  /// there are, so a caller whose array was too small can ask again.
  virtual long queryTradingSessions(const ConParams& params, TradingSessionDesc* sessions,
                                    long capacity) = 0;
  /// Closes every session and frees what the provider holds; afterwards only the getters and
  /// destruction remain. Called again, does nothing.
  virtual void shutdown() = 0;
};

/// A connection to one server, made by a provider. Opening connects, logging on authenticates
/// with the credentials of the connection parameters, and messages flow both ways until logoff
/// or close. Status changes and received messages reach the listeners on the worker thread.
class ORVO_API ITransportSession : public TThreadSafeAddReferenceImpl<IAddReference> {
 public:
  ITransportSession() = default;
  ITransportSession(const ITransportSession&) = delete;
  ITransportSession& operator=(const ITransportSession&) = delete;
  ~ITransportSession() override;

  /// The provider that made the session, or null once the provider is gone. Not a reference.
  virtual ITransportProvider* getProvider() = 0;
  /// The identifier the session stamps into field "SID" of what it sends and receives.
  virtual const char* getSessionId() const = 0;
  /// The session's own copy of the parameters it was made with.
  virtual const ConParams& getConParams() const = 0;

  /// Registering a listener twice registers it once; removing one not registered does nothing.
  /// A listener removed during a delivery is not called for it unless its call has begun. When a
  /// removal returns, the listener is not called again and a callback of it in progress on another
  /// thread has ended; called on a session's worker (any session's callback), a removal does not
  /// wait for that callback, so that sessions removing each other's listeners cannot block.
  virtual void addMessageListener(IMessageListener* listener) = 0;
  virtual void removeMessageListener(IMessageListener* listener) = 0;
  virtual void addStatusListener(ISessionStatusListener* listener) = 0;
  virtual void removeStatusListener(ISessionStatusListener* listener) = 0;

  /// Connects; does nothing when open. Throws CommunicationException* (or a derived one) when the
  /// server cannot be reached.
  virtual void open() = 0;
  /// Logs off if needed, disconnects, and waits until the status listeners have been told;
  /// does nothing when closed. Never throws. From a callback it asks for the end without
  /// waiting. A session whose last reference goes is closed first.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  /// Authenticates with the uid and password of the connection parameters, in the trading
  /// session selected before (if any); pin is given for sessions that require one, else null.
  /// Throws SessionInactiveException* when not open, AuthenticationException* when refused.
  virtual void logon(const char* pin) = 0;
  /// Does nothing when not logged on.
  virtual void logoff() = 0;
  virtual bool isLoggedOn() const = 0;
  /// Copies the latest status into status (the caller's record).
  virtual void getStatus(GenericSessionStatus& status) const = 0;
  virtual int getStatusCode() const = 0;

  /// Queues a copy of message (taken before send returns) for sending; a message without "SID"
  /// gets the session's. Throws SessionInactiveException* when not logged on.
  virtual void send(const IMessage& message) = 0;
  /// Sends message and waits for its reply: a new message that the caller deletes. Throws
  /// SessionTimeoutException* when none comes within timeoutMilliseconds (0: the session's
  /// timeout).
  virtual IMessage* request(const IMessage& message, unsigned long timeoutMilliseconds) = 0;
  /// Waits until everything queued has been sent; false when the time ran out first.
  virtual bool flush(unsigned long timeoutMilliseconds) = 0;
  /// Sends a test request (field IMessage::TAG_PING) at once; its answer arrives as a message.
  virtual void ping() = 0;
  /// Seconds of silence after which the session sends a heartbeat; 0 turns heartbeats off.
  virtual void setHeartbeatInterval(long seconds) = 0;
  virtual long getHeartbeatInterval() const = 0;
  /// Milliseconds that waiting operations wait at most.
  virtual void setTimeout(unsigned long milliseconds) = 0;
  virtual unsigned long getTimeout() const = 0;

  /// Sends a subscription request (market data, news) and returns its identifier; the updates
  /// arrive as messages. unsubscribe throws IllegalRequestException* for an unknown identifier.
  virtual long subscribe(const IMessage& request) = 0;
  virtual void unsubscribe(long subscriptionId) = 0;
  virtual long getSubscriptionCount() const = 0;

  /// The trading sessions the server offers; getTradingSession copies entry index into out and
  /// returns false outside 0 .. count - 1.
  virtual long getTradingSessionCount() const = 0;
  virtual bool getTradingSession(long index, TradingSessionDesc& out) const = 0;
  /// Chooses the trading session of the next logon by its ID and sub-ID. Throws
  /// IllegalRequestException* for a session the server does not offer.
  virtual void selectTradingSession(const TradingSessionDesc& tradingSession) = 0;

  /// Statistics: messages waiting to be sent, and messages sent and received since opening.
  virtual long getQueueSize() const = 0;
  virtual long getSentCount() const = 0;
  virtual long getReceivedCount() const = 0;
};

/// An open in progress, from ITransportProvider::beginOpen.
class ORVO_API IOpenToken : public TThreadSafeAddReferenceImpl<IAddReference> {
 public:
  IOpenToken() = default;
  IOpenToken(const IOpenToken&) = delete;
  IOpenToken& operator=(const IOpenToken&) = delete;
  ~IOpenToken() override;

  /// Waits up to timeoutMilliseconds (0xFFFFFFFF: without limit) for the open to end. Returns a
  /// new reference to the open session (the caller releases it), or null when the time ran out.
  /// Throws a copy of the failure to open, or IllegalRequestException* after cancel().
  virtual ITransportSession* waitForSession(unsigned long timeoutMilliseconds) = 0;
  /// Abandons the open; a session that was opened meanwhile is closed and released.
  virtual void cancel() = 0;
};

/// The type of a transport module's FACTORY_ENTRY. Returns a new provider that the caller owns,
/// or null when interfaceVersion is not the module's INTERFACE_VERSION.
extern "C" typedef ITransportProvider* (*TransportProviderFactory)(long interfaceVersion);
