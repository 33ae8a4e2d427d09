// What the FIX transport's process benchmarks share: the minimal acceptor as a child process, the
// module loaded as a client loads it, and the process's resident memory.
#pragma once

#include <fstream>
#include <string>

#include <orvo/orvo.h>
#include <orvo/platform/win32_names.h>

#include "simulator_process.h"

namespace orvo_bench {

// The minimal acceptor (minimal_acceptor.cpp), started once for the program's life.
inline orvo::fix::transport::test::SimulatorProcess& minimalAcceptor() {
  static orvo::fix::transport::test::SimulatorProcess process(ORVO_BENCH_FIX_ACCEPTOR, {}, 0);
  return process;
}

// The transport module's provider factory, loaded from its file.
inline TransportProviderFactory transportFactory() {
  HMODULE module = LoadLibraryA(ORVO_FIX_TRANSPORT_MODULE);
  using AnyFunction = void (*)();
  return reinterpret_cast<TransportProviderFactory>(
      reinterpret_cast<AnyFunction>(GetProcAddress(module, ITransportProvider::FACTORY_ENTRY)));
}

// The process's resident memory (VmRSS) in kB.
inline long residentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

}  // namespace orvo_bench
