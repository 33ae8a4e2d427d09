/*
 * Runs a server program as a child process: the constructor forks, sends the child's output to a
 * log and checks every 10 ms until the port is listening, and the destructor ends the child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvo::fix::link::testing {
namespace {

// Whether something listens on port, read from the kernel's socket table rather than by
// connecting: QuickFIX's TLS acceptor hangs on a connection that closes before its handshake.
bool listening(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the header
  // The table has ports in hexadecimal: 8080 is looked for as :1F90. State 0A is a listening
  // socket.
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) {
      return true;
    }
  }
  return false;
}

// Ends pid: politely, then for sure.
void end(int pid) {
  ::kill(pid, SIGTERM);
  // 200 tries of 10 ms give the program about 2 s to end on SIGTERM.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           int port, const std::string& logFile) {
  // Built before the fork, so that the child allocates nothing before exec; the pointers refer to
  // program and args, which outlive their use here.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!listening(port)) {
    bool exited = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (exited || std::chrono::steady_clock::now() > until) {
      // A destructor does not run when its constructor throws, so the child is ended here. One
      // that has exited was already collected by waitpid, and its pid must not be signalled again.
      if (!exited) end(pid_);
      pid_ = -1;
      throw std::runtime_error(program + " did not start listening; see " + logFile);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) end(pid_);
}

bool ChildProcess::available(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace orvo::fix::link::testing
