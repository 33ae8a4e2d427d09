// Built as C++14: QuickFIX's headers still carry dynamic exception specifications.
#include "quickfix_acceptor.h"

#include <netinet/in.h>
#include <quickfix/Application.h>
#include <quickfix/MessageStore.h>
#include <quickfix/SSLSocketAcceptor.h>
#include <quickfix/SessionSettings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <sstream>
#include <stdexcept>

namespace orvo::fix::link::testing {
namespace {

class Quiet : public FIX::Application {
 public:
  std::atomic<int> logons{0};
  void onCreate(const FIX::SessionID&) override {}
  void onLogon(const FIX::SessionID&) override { ++logons; }
  void onLogout(const FIX::SessionID&) override {}
  void toAdmin(FIX::Message&, const FIX::SessionID&) override {}
  void toApp(FIX::Message&, const FIX::SessionID&) throw(FIX::DoNotSend) override {}
  void fromAdmin(const FIX::Message&,
                 const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                              FIX::IncorrectTagValue, FIX::RejectLogon) override {}
  void fromApp(const FIX::Message&,
               const FIX::SessionID&) throw(FIX::FieldNotFound, FIX::IncorrectDataFormat,
                                            FIX::IncorrectTagValue,
                                            FIX::UnsupportedMessageType) override {}
};

// QuickFIX takes a port number, not port 0: one the system just handed out is free enough.
int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(address.sin_port);
}

}  // namespace

struct QuickFixTlsAcceptor::Impl {
  int port = 0;
  Quiet application;
  FIX::MemoryStoreFactory store;
  std::unique_ptr<FIX::SessionSettings> settings;
  std::unique_ptr<FIX::SSLSocketAcceptor> acceptor;
};

QuickFixTlsAcceptor::QuickFixTlsAcceptor(const Options& options) : impl_(new Impl) {
  impl_->port = freePort();
  std::ostringstream text;
  text << "[DEFAULT]\nConnectionType=acceptor\nSocketAcceptPort=" << impl_->port
       << "\nStartTime=00:00:00\nEndTime=00:00:00\nUseDataDictionary=N\n"
       << "ResetOnLogon=Y\nResetOnDisconnect=Y\n"
       << "ServerCertificateFile=" << options.certificateFile << "\n"
       << "ServerCertificateKeyFile=" << options.keyFile << "\n"
       << "CertificationAuthoritiesFile=" << options.caFile << "\n"
       << "CertificateVerifyLevel=" << (options.requireClientCertificate ? 1 : 0) << "\n";
  if (options.tls12Only) text << "SSLProtocol=-all +TLSv1_2\n";
  text << "[SESSION]\nBeginString=FIX.4.4\nSenderCompID=SERVER\nTargetCompID=CLIENT\n";
  std::istringstream in(text.str());
  try {
    impl_->settings.reset(new FIX::SessionSettings(in));
    impl_->acceptor.reset(
        new FIX::SSLSocketAcceptor(impl_->application, impl_->store, *impl_->settings));
    impl_->acceptor->start();
  } catch (const FIX::Exception& e) {
    throw std::runtime_error(std::string("QuickFIX acceptor: ") + e.what());
  }
}

QuickFixTlsAcceptor::~QuickFixTlsAcceptor() {
  impl_->acceptor->stop(true);
}

int QuickFixTlsAcceptor::port() const {
  return impl_->port;
}

int QuickFixTlsAcceptor::logons() const {
  return impl_->application.logons.load();
}

}  // namespace orvo::fix::link::testing
