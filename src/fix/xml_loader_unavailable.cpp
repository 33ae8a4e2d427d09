// The Windows build has no XML library: dictionaries come from the built-ins or the builder.
#include "orvo/fix/dictionary.h"

namespace orvo::fix {

namespace {

DictionaryResult unavailable() {
  DictionaryResult r;
  r.error = "XML dictionaries cannot be loaded in this build";
  return r;
}

}  // namespace

DictionaryResult Dictionary::load_file(const std::string&) {
  return unavailable();
}

DictionaryResult Dictionary::load_string(std::string_view) {
  return unavailable();
}

DictionaryResult Dictionary::load_files(const std::string&, const std::string&) {
  return unavailable();
}

bool Dictionary::can_load_xml() noexcept {
  return false;
}

}  // namespace orvo::fix
