// CLocalWrapper: the gateway to the localisation module.
#include <cstring>
#include <memory>
#include <string>

#include "common/text.h"
#include "orvo/localization.h"
#include "orvo/modules.h"
#include "orvo/platform/module.h"
#include "orvo/platform/win32_names.h"
#include "platform/module_handle.h"

IResourceManager* CLocalWrapper::m_pMgr = nullptr;

namespace {

constexpr char kModuleName[] = "strpack";  // libstrpack.so, strpack.dll
constexpr int kTextBufferSize = 1024;

template <class Entry>
Entry findEntry(HMODULE module, const char* name) {
  // Through the generic function type, which every function pointer may pass through.
  using AnyFunction = void (*)();
  return reinterpret_cast<Entry>(reinterpret_cast<AnyFunction>(GetProcAddress(module, name)));
}

}  // namespace

bool CLocalWrapper::init(const char* indirectArg, char* managerArg) {
  // No dialog may appear while the module is looked for; the previous mode comes back at once.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = orvo::openModule(kModuleName);
  SetErrorMode(previousMode);
  if (module == nullptr) return false;

  try {
    if (indirectArg != nullptr) {
      if (auto initIndirect = findEntry<orvo::InitIndirectEntry>(module, "initIndirect")) {
        initIndirect(indirectArg);
      }
    }
    auto factory = findEntry<orvo::ResourceManagerFactoryEntry>(module, "resourceManagerFactory");
    if (factory == nullptr) return false;
    m_pMgr = factory();
    if (m_pMgr == nullptr) return false;
    m_pMgr->openModule(orvo::detail::moduleHandle(), managerArg, 0);
    return true;
  } catch (CLangException* e) {
    // Thrown pointers belong to the catcher.
    std::unique_ptr<CLangException> owned(e);
    m_pMgr = nullptr;
    return false;
  }
}

const char* CLocalWrapper::loadString(unsigned short id, char* defaultText) {
  if (m_pMgr != nullptr) {
    char buffer[kTextBufferSize] = {};
    if (m_pMgr->readString(id, buffer, kTextBufferSize, orvo::detail::moduleHandle())) {
      // A module that fills the buffer without a terminating NUL gets its text cut, never
      // read past the buffer.
      return orvo::detail::dupText(buffer, strnlen(buffer, kTextBufferSize - 1));
    }
  }
  if (defaultText != nullptr) return orvo::detail::dupText(defaultText);
  return orvo::detail::dupText(("String " + std::to_string(id)).c_str());
}

void CLocalWrapper::finalize() {
  if (m_pMgr != nullptr) m_pMgr->closeModule(orvo::detail::moduleHandle());
}
