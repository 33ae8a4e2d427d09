// Fake localisation modules, one per failure the loader must survive. The build makes one
// libstrpack.so of each kind, chosen by FAKE_FACTORY (0: no factory entry) and FAKE_MANAGER
// (0: the factory returns null, 1: a recording manager that may throw from openModule).
#include <cstring>
#include <stdexcept>

#include "fake_strpack.h"
#include "orvo/localization.h"
#include "orvo/platform/win32_names.h"

#define FAKE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

FakeStrpackLog fakeLog;
int throwKind = 0;

#if FAKE_FACTORY && FAKE_MANAGER
class RecordingManager final : public IResourceManager {
 public:
  bool openModule(HMODULE module, char* options, int flags) override {
    ++fakeLog.openCalls;
    fakeLog.openedModule = module;
    fakeLog.openOptions = options;
    fakeLog.openFlags = flags;
    if (throwKind == 1) throw new CLangException("no such language", 7);
    if (throwKind == 2) throw std::runtime_error("broken module");
    return true;
  }
  bool closeModule(HMODULE module) override {
    ++fakeLog.closeCalls;
    fakeLog.closedModule = module;
    return true;
  }
  bool isModuleOpen(HMODULE) const override { return true; }
  bool setLanguage(HMODULE, const char*) override { return false; }
  const char* getLanguage(HMODULE) const override { return nullptr; }
  int getLanguageCount() const override { return 0; }
  const char* getLanguageName(int) const override { return nullptr; }
  bool hasString(unsigned int, HMODULE) const override { return false; }
  int getStringLength(unsigned int, HMODULE) const override { return -1; }
  int getStringCount(HMODULE) const override { return 0; }
  int getVersion() const override { return 0; }
  bool readString(unsigned int id, char* buffer, int bufferSize, HMODULE module) override {
    ++fakeLog.readCalls;
    fakeLog.readModule = module;
    fakeLog.readBufferSize = bufferSize;
    if (id == kFakeTextId) {
      std::memcpy(buffer, kFakeText, sizeof kFakeText);
      return true;
    }
    if (id == kFakeUnterminatedId) {
      std::memset(buffer, 'x', static_cast<std::size_t>(bufferSize));
      return true;
    }
    return false;
  }
};
#endif

}  // namespace

FAKE_ENTRY FakeStrpackLog* fakeStrpackLog() {
  return &fakeLog;
}

FAKE_ENTRY void fakeStrpackThrow(int kind) {
  throwKind = kind;
}

FAKE_ENTRY int initIndirect(const char* arg) {
  ++fakeLog.initIndirectCalls;
  std::strncpy(fakeLog.initIndirectArg, arg != nullptr ? arg : "(null)",
               sizeof fakeLog.initIndirectArg - 1);
  return 0;
}

#if FAKE_FACTORY
FAKE_ENTRY IResourceManager* resourceManagerFactory() {
#if FAKE_MANAGER
  static RecordingManager manager;
  return &manager;
#else
  return nullptr;
#endif
}
#endif
