// orvo_fix_simulator (installed as orvo-fix-simulator): a FIX exchange simulator on QuickFIX's
// acceptor, for the example and the tests. It accepts FIX sessions from the named clients on a port
// (0: a free one, picked by the system), prints "port N" once it listens, and runs until SIGTERM,
// SIGINT or end of input on stdin when --until-eof is given.
//
//   orvo_fix_simulator [--port N] [--sender ID] [--target ID]... [--begin-string FIX.4.4]
//                      [--user NAME] [--password-env VAR] [--store DIR] [--log DIR]
//                      [--drop-after N] [--until-eof]
//                      [--tls-cert FILE --tls-key FILE]
// With --tls-cert and --tls-key it accepts TLS only, serving that certificate (PEM) and key.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <quickfix/DataDictionaryProvider.h>
#include <quickfix/FileLog.h>
#include <quickfix/FileStore.h>
#include <quickfix/MessageStore.h>
#include <quickfix/Session.h>
#include <quickfix/SessionSettings.h>
#include <quickfix/ThreadedSSLSocketAcceptor.h>
#include <quickfix/ThreadedSocketAcceptor.h>

#include "exchange.h"
#include "request_groups.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) {
  stopRequested = 1;
}

// The port of the listening TCP socket the acceptor opened: QuickFIX binds port 0 to a free
// port without telling which.
int listeningPort() {
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening == 0) {
      continue;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        address.sin_family == AF_INET) {
      return ntohs(address.sin_port);
    }
  }
  return -1;
}

const char* const kHelp =
    "usage: orvo-fix-simulator [OPTION]...\n"
    "A FIX exchange simulator on QuickFIX's acceptor, for trying a FIX client: it fills orders\n"
    "priced 1 or more (and those without a price), keeps cheaper ones resting until they are\n"
    "canceled or replaced, answers market data requests with a snapshot and an update every\n"
    "100 ms until unsubscribed, and names one trading session. It prints \"port N\" once it\n"
    "listens (on every address of the machine), and runs until SIGINT or SIGTERM.\n"
    "\n"
    "options:\n"
    "  --port N             the port to listen on (default 0: a free one)\n"
    "  --sender ID          its own SenderCompID (default EXCH)\n"
    "  --target ID          a client's SenderCompID it accepts; repeatable (default CLIENT)\n"
    "  --begin-string S     FIX.4.2, FIX.4.4 (default) or FIXT.1.1\n"
    "  --user NAME          the Username (553) a Logon must carry\n"
    "  --password-env VAR   the Password (554) a Logon must carry, from the environment\n"
    "  --store DIR          keep sequence numbers and orders seen in DIR across restarts\n"
    "  --log DIR            QuickFIX's message and event logs in DIR\n"
    "  --drop-after N       drop the connection after the Nth new order, once (a test fault)\n"
    "  --until-eof          also stop at the end of standard input\n"
    "  --tls-cert FILE      with --tls-key: accept TLS only, with this PEM certificate\n"
    "  --tls-key FILE       the certificate's PEM private key\n"
    "  --help               this text\n";

int usage(const char* why) {
  std::cerr << "orvo-fix-simulator: " << why << "\n"
            << "usage: orvo-fix-simulator [--port N] [--sender ID] [--target ID]... "
               "[--begin-string S] [--user NAME] [--password-env VAR] [--store DIR] [--log DIR] "
               "[--drop-after N] [--until-eof] [--tls-cert FILE --tls-key FILE] [--help]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string sender = "EXCH";
  std::vector<std::string> targets;
  std::string beginString = "FIX.4.4";
  std::string storeDirectory;
  std::string logDirectory;
  std::string tlsCertificate;
  std::string tlsKey;
  bool untilEof = false;
  orvo_sim::ExchangeOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--until-eof") {
      untilEof = true;
      continue;
    }
    if ((v = value()) == nullptr) return usage(("missing value after " + arg).c_str());
    if (arg == "--port") {
      port = std::atoi(v);
    } else if (arg == "--sender") {
      sender = v;
    } else if (arg == "--target") {
      targets.push_back(v);
    } else if (arg == "--begin-string") {
      beginString = v;
    } else if (arg == "--user") {
      options.user = v;
    } else if (arg == "--password-env") {
      const char* password = std::getenv(v);
      if (password == nullptr)
        return usage((std::string("environment variable ") + v + " is not set").c_str());
      options.password = password;
    } else if (arg == "--store") {
      storeDirectory = v;
    } else if (arg == "--log") {
      logDirectory = v;
    } else if (arg == "--drop-after") {
      options.dropAfter = std::atol(v);
    } else if (arg == "--tls-cert") {
      tlsCertificate = v;
    } else if (arg == "--tls-key") {
      tlsKey = v;
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (tlsCertificate.empty() != tlsKey.empty()) {
    return usage("--tls-cert and --tls-key go together");
  }
  if (targets.empty()) targets.push_back("CLIENT");
  options.stateDirectory = storeDirectory;

  std::ostringstream config;
  config << "[DEFAULT]\nConnectionType=acceptor\nSocketAcceptPort=" << port
         << "\nSocketReuseAddress=Y\nSocketNodelay=Y\nStartTime=00:00:00\nEndTime=00:00:00\n"
            "UseDataDictionary=N\nResetOnDisconnect=N\nResetOnLogout=N\n";
  if (!storeDirectory.empty()) config << "FileStorePath=" << storeDirectory << "\n";
  if (!logDirectory.empty()) config << "FileLogPath=" << logDirectory << "\n";
  if (!tlsCertificate.empty()) {
    config << "ServerCertificateFile=" << tlsCertificate << "\nServerCertificateKeyFile=" << tlsKey
           << "\n";
  }
  for (const std::string& target : targets) {
    config << "[SESSION]\nBeginString=" << beginString << "\nSenderCompID=" << sender
           << "\nTargetCompID=" << target << "\n";
    // FIXT.1.1 carries FIX 5.0 SP2 unless a Logon's DefaultApplVerID says otherwise.
    if (beginString == "FIXT.1.1") config << "DefaultApplVerID=9\n";
  }

  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::istringstream text(config.str());
    FIX::SessionSettings settings(text);
    orvo_sim::Exchange exchange(options);
    std::unique_ptr<FIX::MessageStoreFactory> store;
    if (storeDirectory.empty()) {
      store.reset(new FIX::MemoryStoreFactory());
    } else {
      store.reset(new FIX::FileStoreFactory(settings));
    }
    std::unique_ptr<FIX::FileLogFactory> log;
    if (!logDirectory.empty()) log.reset(new FIX::FileLogFactory(settings));
    // The threaded TLS acceptor: a connection that hangs in its handshake holds only its own
    // thread.
    std::unique_ptr<FIX::Acceptor> acceptor;
    if (tlsCertificate.empty() && log) {
      acceptor.reset(new FIX::ThreadedSocketAcceptor(exchange, *store, settings, *log));
    } else if (tlsCertificate.empty()) {
      acceptor.reset(new FIX::ThreadedSocketAcceptor(exchange, *store, settings));
    } else if (log) {
      acceptor.reset(new FIX::ThreadedSSLSocketAcceptor(exchange, *store, settings, *log));
    } else {
      acceptor.reset(new FIX::ThreadedSSLSocketAcceptor(exchange, *store, settings));
    }
    // Requests are parsed with the simulator's dictionary of their repeating groups.
    FIX::DataDictionaryProvider dictionaries;
    dictionaries.addTransportDataDictionary(FIX::BeginString(beginString),
                                            orvo_sim::requestGroups());
    for (const FIX::SessionID& id : acceptor->getSessions()) {
      if (FIX::Session* session = FIX::Session::lookupSession(id)) {
        session->setDataDictionaryProvider(dictionaries);
      }
    }
    acceptor->start();
    const int bound = port != 0 ? port : listeningPort();
    if (bound <= 0) {
      std::cerr << "orvo-fix-simulator: cannot tell the port it listens on\n";
      return 1;
    }
    std::cout << "port " << bound << std::endl;
    if (untilEof) {
      std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        stopRequested = 1;
      }).detach();
    }
    while (stopRequested == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    acceptor->stop(true);
    if (!tlsCertificate.empty()) {
      // QuickFIX's TLS acceptor keeps its key and context when it stops; ending without the
      // exit handlers keeps a leak checker from reporting QuickFIX's leak as the simulator's.
      std::cout.flush();
      _exit(0);
    }
  } catch (const std::exception& e) {
    std::cerr << "orvo-fix-simulator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
