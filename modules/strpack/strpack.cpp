// The resource manager of the localisation module and its two entries.
//
// Each client module opens the manager with a language code ("de", "fr", or a locale name
// such as "de_DE.UTF-8"); a null or empty code takes the one given to initIndirect. Texts the
// module does not have (every text of a language it does not serve) are answered with false,
// so the client's own default applies.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "orvo/localization.h"
#include "orvo/platform/win32_names.h"
#include "status_texts.h"
#include "strpack_export.h"

namespace {

constexpr int kVersion = 1;

class ResourceManager final : public IResourceManager {
 public:
  void setDefaultLanguage(const char* code) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultLanguage_ = code != nullptr ? code : "";
  }

  bool openModule(HMODULE module, char* options, int /*flags*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const char* code = options != nullptr && *options != '\0' ? options : defaultLanguage_.c_str();
    modules_[module] = strpack::findLanguage(code);
    return true;
  }

  bool closeModule(HMODULE module) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_.erase(module) != 0;
  }

  bool isModuleOpen(HMODULE module) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return modules_.count(module) != 0;
  }

  bool setLanguage(HMODULE module, const char* language) override {
    const strpack::Language* found = strpack::findLanguage(language);
    if (found == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto open = modules_.find(module);
    if (open == modules_.end()) return false;
    open->second = found;
    return true;
  }

  const char* getLanguage(HMODULE module) const override {
    const strpack::Language* language = languageOf(module);
    return language != nullptr ? language->code : nullptr;
  }

  int getLanguageCount() const override { return strpack::languageCount(); }

  const char* getLanguageName(int index) const override {
    const strpack::Language* language = strpack::languageAt(index);
    return language != nullptr ? language->code : nullptr;
  }

  bool hasString(unsigned int id, HMODULE module) const override {
    return find(id, module) != nullptr;
  }

  int getStringLength(unsigned int id, HMODULE module) const override {
    const char* text = find(id, module);
    return text != nullptr ? static_cast<int>(std::strlen(text)) : -1;
  }

  int getStringCount(HMODULE module) const override {
    const strpack::Language* language = languageOf(module);
    return language != nullptr ? language->count : 0;
  }

  int getVersion() const override { return kVersion; }

  bool readString(unsigned int id, char* buffer, int bufferSize, HMODULE module) override {
    const char* text = find(id, module);
    if (text == nullptr || buffer == nullptr || bufferSize <= 0) return false;
    const std::size_t size = std::strlen(text);
    if (size >= static_cast<std::size_t>(bufferSize)) return false;
    std::memcpy(buffer, text, size + 1);
    return true;
  }

 private:
  const strpack::Language* languageOf(HMODULE module) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto open = modules_.find(module);
    return open != modules_.end() ? open->second : nullptr;
  }

  const char* find(unsigned int id, HMODULE module) const {
    const strpack::Language* language = languageOf(module);
    if (language == nullptr) return nullptr;
    for (int i = 0; i < language->count; ++i) {
      if (language->texts[i].id == id) return language->texts[i].text;
    }
    return nullptr;
  }

  mutable std::mutex mutex_;
  std::string defaultLanguage_;
  std::map<HMODULE, const strpack::Language*> modules_;  // null: a language not served
};

ResourceManager& manager() {
  static ResourceManager instance;
  return instance;
}

}  // namespace

extern "C" STRPACK_EXPORT int initIndirect(const char* arg) {
  manager().setDefaultLanguage(arg);
  return 0;
}

extern "C" STRPACK_EXPORT IResourceManager* resourceManagerFactory() {
  return &manager();
}
