// A server program the tests run (openssl s_server, tinyproxy, microsocks), on 127.0.0.1 only,
// ended by the destructor. Linux only.
#pragma once

#include <string>
#include <vector>

namespace orvo::fix::link::testing {

class ChildProcess {
 public:
  /// Starts program (found on PATH) with args, its output into logFile, and waits up to 5 s until
  /// it listens on port. Throws std::runtime_error when it does not.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, int port,
               const std::string& logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  /// True when program is on PATH.
  static bool available(const std::string& program);

 private:
  int pid_ = -1;
};

}  // namespace orvo::fix::link::testing
