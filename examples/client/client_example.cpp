// A trading client in miniature: loads a transport provider module at run time, opens a
// session, logs on, sends a few messages and prints what comes back, then logs off and lets go
// of everything. Run it with the module's name as its argument to try another provider.
#include <orvo/cxx.h>
#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

// Prints what the session reports. Called on the session's worker thread; the main thread
// prints only while it waits in a blocking call or after flush(), so lines never interleave.
class Printer : public IMessageListener, public ISessionStatusListener {
 public:
  void onMessage(ITransportSession* session, const IMessage& message) override {
    std::cout << "received on " << session->getSessionId() << ":\n";
    message.printState(std::cout);
  }

  void onSessionStatus(ITransportSession* /*session*/, const ISessionStatus& status) override {
    std::cout << "status " << status.getStatusCode() << " " << status.getStatusName();
    if (status.getStatusMessage() != nullptr && *status.getStatusMessage() != '\0') {
      std::cout << ": " << status.getStatusMessage();
    }
    if (const GenericException* error = status.getErrorException()) {
      std::cout << " (" << error->getMessage() << ")";
    }
    std::cout << "\n";
  }
};

TransportProviderFactory findFactory(const char* moduleName) {
  HMODULE module = LoadLibraryA(moduleName);
  if (module == nullptr) return nullptr;
  using AnyFunction = void (*)();  // entries come back untyped
  return reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
}

// A new order for 1000 at 1.25, its parties in a repeating group (453).
UniversalMessage newOrder() {
  UniversalMessage order(nullptr, "D");
  order.setValue("11", "ORD-1");
  order.setValue("55", "EUR/USD");
  order.setValue("54", "1");
  order.setValueInt("38", 1000);
  order.setValueDouble("44", 1.25);
  UniversalFieldGroupList parties;
  UniversalFieldGroup account;
  account.setValue("448", "ACC1");
  account.setValueInt("452", 24);
  parties.put(&account);
  UniversalFieldGroup desk;
  desk.setValue("448", "DESK7");
  desk.setValueInt("452", 11);
  parties.put(&desk);
  order.setValue("453", &parties);
  return order;
}

// A market data snapshot with a bid and an ask entry (group 268).
UniversalMessage snapshot() {
  UniversalMessage prices(nullptr, "W");
  prices.setValue("55", "EUR/USD");
  UniversalFieldGroupList entries;
  UniversalFieldGroup bid;
  bid.setValue("269", IFixDefs::MDENTRYTYPE_BID);
  bid.setValueDouble("270", 1.25);
  entries.put(&bid);
  UniversalFieldGroup ask;
  ask.setValue("269", IFixDefs::MDENTRYTYPE_ASK);
  ask.setValueDouble("270", 1.2525);
  entries.put(&ask);
  prices.setValue("268", &entries);
  return prices;
}

// Every failure comes as a GenericException pointer, which orvo::attempt in main takes over.
void talk(ITransportProvider& provider) {
  ConParams params;
  params.setUrl("loopback:localhost:7000", false, nullptr);
  params.setName("demo");
  params.setUid("trader");
  params.setUpwd("not-a-real-password");

  Printer printer;
  // The reference openSession hands out is released on every path out.
  const orvo::Ref<ITransportSession> session =
      orvo::adopt(provider.openSession(params, &printer, &printer));
  session->logon(nullptr);

  std::cout << "sending an order, a price snapshot and a message without a type\n";
  session->send(newOrder());
  session->send(snapshot());
  session->send(UniversalMessage());  // comes back as a failure status
  session->flush(0);
  std::cout << "sent " << session->getSentCount() << ", received " << session->getReceivedCount()
            << "\n";

  session->logoff();
  session->close();
}

}  // namespace

int main(int argc, char** argv) {
  const char* moduleName = argc > 1 ? argv[1] : "orvo_loopback.dll";  // liborvo_loopback.so

  // Localised status texts when a localisation module is installed, English ones otherwise.
  CLocalWrapper::init(nullptr, nullptr);
  GenericSessionStatus::initMessageTable();

  int result = 1;
  if (TransportProviderFactory factory = findFactory(moduleName)) {
    std::unique_ptr<ITransportProvider> provider(factory(ITransportProvider::INTERFACE_VERSION));
    if (provider) {
      const long version = provider->getVersion();
      std::cout << "provider " << provider->getName() << " " << version / 10000 << "."
                << version / 100 % 100 << "." << version % 100 << ": " << provider->getDescription()
                << "\n";
      const orvo::Result<void> talked = orvo::attempt([&] { talk(*provider); });
      if (talked) {
        result = 0;
      } else {
        std::cerr << "transport failure: " << talked.failure().message() << "\n";
      }
    } else {
      std::cerr << moduleName << " was built for another interface version\n";
    }
  } else {
    std::cerr << "cannot load the transport module " << moduleName << "\n";
  }

  GenericSessionStatus::clearMessageTable();
  CLocalWrapper::finalize();
  return result;
}
