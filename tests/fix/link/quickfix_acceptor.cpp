#include "quickfix_acceptor.h"

#include "child_process.h"
#include "local_servers.h"

namespace orvo::fix::link::testing {

QuickFixTlsAcceptor::QuickFixTlsAcceptor(const std::string& certificateFile,
                                         const std::string& keyFile, const std::string& logDir)
    : port_(freePort()),
      process_(std::make_unique<ChildProcess>(
          ORVO_LINK_QUICKFIX_ACCEPTOR,
          std::vector<std::string>{std::to_string(port_), certificateFile, keyFile}, port_,
          logDir + "/quickfix-" + std::to_string(port_) + ".log")) {}

QuickFixTlsAcceptor::~QuickFixTlsAcceptor() = default;

}  // namespace orvo::fix::link::testing
