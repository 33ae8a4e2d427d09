// The QuickFIX exchange simulator (orvo_fix_simulator) as a child process of a test: started on
// a free port of 127.0.0.1 (or a given one, to restart it where it was), stopped by stop() or the
// destructor.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace orvo::fix::transport::test {

class SimulatorProcess {
 public:
  // Starts the simulator with these extra arguments and waits until it listens; throws
  // std::runtime_error when it does not come up within a few seconds.
  explicit SimulatorProcess(std::vector<std::string> arguments, int port = 0);
  // The same with another server program that takes --port N and prints "port N" once it
  // listens (the benchmarks' minimal acceptor).
  SimulatorProcess(const std::string& program, std::vector<std::string> arguments, int port);
  ~SimulatorProcess();
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "FIX:127.0.0.1:" + std::to_string(port_); }
  // Ends it with SIGTERM (or SIGKILL when hard), and waits for it.
  void stop(bool hard = false);
  // Freezes and thaws it (SIGSTOP, SIGCONT): a server that goes silent with its connections open.
  void freeze();
  void thaw();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace orvo::fix::transport::test
