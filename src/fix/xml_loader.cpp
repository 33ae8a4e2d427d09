// QuickFIX-format XML data dictionaries, read with pugixml.
#include <pugixml.hpp>

#include "orvo/fix/dictionary.h"

namespace orvo::fix {

DictionaryResult Dictionary::load_file(const std::string& path) {
  DictionaryResult r;
  r.error = "not yet: " + path;
  return r;
}

DictionaryResult Dictionary::load_string(std::string_view) {
  DictionaryResult r;
  r.error = "not yet";
  return r;
}

bool Dictionary::can_load_xml() noexcept {
  return true;
}

}  // namespace orvo::fix
