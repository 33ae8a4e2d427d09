/// @file
/// Localised texts: CLocalWrapper, and the interface a localisation module implements.
///
/// CLocalWrapper loads the localisation module "strpack" (libstrpack.so on Linux, strpack.dll on
/// Windows) with orvo::openModule: by the platform's usual search, LD_LIBRARY_PATH included, then
/// in the module folder (<orvo/modules.h>). It asks the module for a resource manager and
/// fetches texts by 16-bit identifier. Without the module every text falls back to
/// the caller's default, or to "String <id>", so the library works without it.
///
/// Ownership: loadString returns a malloc block that the caller releases with free. The manager
/// belongs to the module; the library never deletes it, and the module is never unloaded.
/// Threads: init and finalize run while no other thread uses CLocalWrapper; loadString may be
/// called from any number of threads at once (the manager must allow concurrent readString).
///
/// Example:
/// @code
///   CLocalWrapper::init("de", nullptr);  // false without a module: defaults are served
///   const char* text = CLocalWrapper::loadString(7012, nullptr);
///   std::puts(text);
///   std::free(const_cast<char*>(text));
///   CLocalWrapper::finalize();
/// @endcode
///
/// Writing a localisation module: build a shared module named libstrpack.so (strpack.dll) that
/// links orvo and exports, with C linkage, the two entries below, and install it in the module
/// folder. The library calls the manager only through the first, second and twelfth slots of
/// IResourceManager, always passing its own module handle; the other slots are the module's own
/// business.
/// @code
///   extern "C" int initIndirect(const char* arg);         // optional
///   extern "C" IResourceManager* resourceManagerFactory();  // required; null means failure
/// @endcode
#pragma once

#include "orvo/export.h"
#include "orvo/platform/types.h"
/// A localisation module's resource manager. The order of the operations is the interface
/// that the library calls through: never reorder them.
class IResourceManager {
 public:
  /// Slot 1: set-up for a client module; options is the second argument of
  /// CLocalWrapper::init, passed unread (it may be null); flags is 0.
  virtual bool openModule(orvo::win32::HMODULE module, char* options, int flags) = 0;
  /// Slot 2: leave-taking of a client module.
  virtual bool closeModule(orvo::win32::HMODULE module) = 0;
  /// Slots 3 to 11: not called by the library.
  virtual bool isModuleOpen(orvo::win32::HMODULE module) const = 0;
  virtual bool setLanguage(orvo::win32::HMODULE module, const char* language) = 0;
  /// The language the module's texts are in, or null.
  virtual const char* getLanguage(orvo::win32::HMODULE module) const = 0;
  virtual int getLanguageCount() const = 0;
  /// Null for an index outside 0 .. getLanguageCount() - 1.
  virtual const char* getLanguageName(int index) const = 0;
  virtual bool hasString(unsigned int id, orvo::win32::HMODULE module) const = 0;
  /// Bytes of the text without its NUL, or -1 when there is none.
  virtual int getStringLength(unsigned int id, orvo::win32::HMODULE module) const = 0;
  virtual int getStringCount(orvo::win32::HMODULE module) const = 0;
  virtual int getVersion() const = 0;
  /// Slot 12: writes the NUL-terminated text of id (0 to 65535) into buffer, which holds
  /// bufferSize bytes; false when there is no such text or it does not fit.
  virtual bool readString(unsigned int id, char* buffer, int bufferSize,
                          orvo::win32::HMODULE module) = 0;

 protected:
  IResourceManager() = default;
  IResourceManager(const IResourceManager&) = default;
  IResourceManager& operator=(const IResourceManager&) = default;
  /// Not virtual, to keep the slots above in place; nobody deletes a manager through this type.
  ~IResourceManager() = default;
};

/// The failure a localisation module throws, as a pointer to a heap object, during set-up.
/// Whoever catches it owns it and deletes it. The message is an owned copy; null stays null.
class ORVO_API CLangException {
 public:
  explicit CLangException(const char* message, int code = -1);
  CLangException(const CLangException& other);
  CLangException& operator=(const CLangException& other);
  virtual ~CLangException();

  /// The message given to the constructor, or null.
  const char* getMessage() const;
  int getCode() const;

 private:
  char* m_szMessage;
  int m_nCode;
};

/// The gateway to the localisation module. All members are static; there are no instances.
class ORVO_API CLocalWrapper {
 public:
  /// Loads the module, calls its "initIndirect" with indirectArg (when indirectArg is not null
  /// and the entry exists), obtains the manager and opens it with managerArg. False when the
  /// module, its factory or the manager is missing, or set-up threw a CLangException; other
  /// exceptions pass to the caller. A later call replaces the manager without closing the old.
  static bool init(const char* indirectArg, char* managerArg);
  /// A new malloc copy of text id from the manager; else of defaultText; else "String <id>".
  /// Never null (std::bad_alloc when memory runs out). Texts are cut to 1023 bytes.
  static const char* loadString(unsigned short id, char* defaultText);
  /// Closes the manager, if any. The manager stays in place and the module stays loaded.
  static void finalize();

 private:
  static IResourceManager* m_pMgr;
};

namespace orvo {
/// The signatures of a localisation module's two entries.
using InitIndirectEntry = int (*)(const char* arg);
using ResourceManagerFactoryEntry = IResourceManager* (*)();
}  // namespace orvo
