#include "host_shell.h"

#include <windows.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace orvo_test {

std::string windowsName(const std::string& unixName) {
  return "Z:" + unixName;
}

std::string jobFolder(const std::string& base) {
  static int jobs = 0;
  CreateDirectoryA(windowsName(base).c_str(), nullptr);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string folder =
        base + "/" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++jobs);
    if (CreateDirectoryA(windowsName(folder).c_str(), nullptr)) return folder;
  }
  throw std::runtime_error("cannot create a folder in " + base);
}

void writeTextFile(const std::string& unixName, const std::string& text) {
  std::ofstream out(windowsName(unixName), std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + unixName);
}

std::string runHostScript(const std::string& folder, const std::string& body) {
  writeTextFile(folder + "/job.sh",
                "cd \"$(dirname \"$0\")\" || exit 1\nexec >log 2>&1\n"
                "export PATH=/usr/local/bin:/usr/bin:/bin\nset -x\n" +
                    body + "\necho $? >done.tmp\nmv done.tmp done\n");
  std::string command = "/bin/sh " + folder + "/job.sh";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    throw std::runtime_error("cannot start /bin/sh");
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream done(windowsName(folder + "/done"));
    std::string status;
    if (done >> status) return status;
    Sleep(10);
  }
  throw std::runtime_error("no answer from the job in " + folder);
}

}  // namespace orvo_test
