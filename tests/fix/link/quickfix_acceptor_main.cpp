// link_quickfix_acceptor PORT CERTIFICATE KEY: QuickFIX's SSLSocketAcceptor for one FIX 4.4
// session (SERVER, for CLIENT) on PORT, serving CERTIFICATE with KEY, until SIGTERM. Built as
// C++14: QuickFIX's headers still carry dynamic throw() lists.
#include <quickfix/Application.h>
#include <quickfix/MessageStore.h>
#include <quickfix/SSLSocketAcceptor.h>
#include <quickfix/SessionSettings.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace {

class Quiet : public FIX::Application {
 public:
  void onCreate(const FIX::SessionID&) override {}
  void onLogon(const FIX::SessionID&) override {}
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT CERTIFICATE KEY\n", argv[0]);
    return 2;
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before QuickFIX's threads inherit the mask

  std::ostringstream text;
  text << "[DEFAULT]\nConnectionType=acceptor\nSocketAcceptPort=" << argv[1]
       << "\nStartTime=00:00:00\nEndTime=00:00:00\nUseDataDictionary=N\n"
       << "ResetOnLogon=Y\nResetOnDisconnect=Y\nServerCertificateFile=" << argv[2]
       << "\nServerCertificateKeyFile=" << argv[3]
       << "\n[SESSION]\nBeginString=FIX.4.4\nSenderCompID=SERVER\nTargetCompID=CLIENT\n";
  std::istringstream in(text.str());
  try {
    Quiet application;
    FIX::MemoryStoreFactory store;
    FIX::SessionSettings settings(in);
    FIX::SSLSocketAcceptor acceptor(application, store, settings);
    acceptor.start();
    int signal = 0;
    sigwait(&stop, &signal);
    acceptor.stop(true);
    // QuickFIX keeps its TLS key and CA list when it stops: ending without the exit handlers
    // keeps the leak checker from reporting QuickFIX's leaks as this test's.
    std::fflush(nullptr);
    _exit(0);
  } catch (const FIX::Exception& e) {
    std::fprintf(stderr, "QuickFIX: %s\n", e.what());
    return 1;
  }
  return 0;
}
