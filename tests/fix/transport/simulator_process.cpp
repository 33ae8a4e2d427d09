#include "simulator_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvo::fix::transport::test {

SimulatorProcess::SimulatorProcess(std::vector<std::string> arguments, int port)
    : SimulatorProcess(ORVO_FIX_SIMULATOR, std::move(arguments), port) {}

SimulatorProcess::SimulatorProcess(const std::string& program, std::vector<std::string> arguments,
                                   int port) {
  int output[2];
  if (pipe(output) != 0) throw std::runtime_error("pipe failed");
  arguments.insert(arguments.begin(), {program, "--port", std::to_string(port)});
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  // "port N\n" once it listens.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{output[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    if (read(output[0], &c, 1) != 1) break;
    line += c;
  }
  close(output[0]);
  if (std::sscanf(line.c_str(), "port %d", &port_) != 1 || port_ <= 0) {
    stop(true);
    throw std::runtime_error("the simulator did not start: " + line);
  }
}

SimulatorProcess::~SimulatorProcess() {
  stop(false);
}

void SimulatorProcess::stop(bool hard) {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, hard ? SIGKILL : SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

void SimulatorProcess::freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void SimulatorProcess::thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace orvo::fix::transport::test
