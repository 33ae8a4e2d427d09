#include "local_proxy.h"

#include <fstream>
#include <vector>

#include "child_process.h"
#include "local_servers.h"
#include "orvo/connection.h"

namespace orvo::fix::link::testing {

LocalProxy::LocalProxy(Kind kind, const std::string& dir, const std::string& user,
                       const std::string& password, int port)
    : kind_(kind), port_(port != 0 ? port : freePort()) {
  const std::string name =
      std::string(kind == http ? "tinyproxy" : "microsocks") + "-" + std::to_string(port_);
  if (kind == http) {
    const std::string config = dir + "/" + name + ".conf";
    std::ofstream(config) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 30\n"
                          << "MaxClients 16\nAllow 127.0.0.1\nLogLevel Info\n"
                          << (user.empty() ? "" : "BasicAuth " + user + " " + password + "\n");
    process_ =
        std::make_unique<ChildProcess>("tinyproxy", std::vector<std::string>{"-d", "-c", config},
                                       port_, dir + "/" + name + ".log");
  } else {
    std::vector<std::string> args{"-i", "127.0.0.1", "-p", std::to_string(port_)};
    if (!user.empty()) args.insert(args.end(), {"-u", user, "-P", password});
    process_ = std::make_unique<ChildProcess>("microsocks", args, port_, dir + "/" + name + ".log");
  }
}

LocalProxy::~LocalProxy() = default;

bool LocalProxy::available() {
  return ChildProcess::available("tinyproxy") && ChildProcess::available("microsocks");
}

void LocalProxy::route(ConParams& params, const char* user, const char* password) const {
  params.setUseProxy(true);
  params.setProxyType(kind_ == http ? "HTTP" : "SOCKS5");
  params.setProxyHost("127.0.0.1");
  params.setProxyPort(port_);
  params.setProxyUid(user);
  params.setProxyPwd(password);
}

std::string LocalProxy::hop() const {
  return std::string(kind_ == http ? "HTTP" : "SOCKS5") +
         " proxy 127.0.0.1:" + std::to_string(port_);
}

}  // namespace orvo::fix::link::testing
