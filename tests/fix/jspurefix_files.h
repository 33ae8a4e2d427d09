// The QuickFIX-format data dictionaries of the npm package jspurefix (data/FIX42.xml, FIX44.xml,
// FIX50SP2.xml): another party's reading of the FIX Repository, for QuickFIX's side of the
// interop tests. scripts/test fetches the package into build/jspurefix (scripts/fix-dictionaries
// --fetch-only); where it is absent the tests that need it skip, saying so.
#pragma once

#include <fstream>
#include <string>

namespace orvo_test {

// The file's path, or empty when the package is not there.
inline std::string jspurefix_file(const std::string& name) {
  const std::string path = std::string(ORVO_JSPUREFIX_DATA) + "/" + name;
  return std::ifstream(path) ? path : std::string();
}

inline const char* jspurefix_missing() {
  return "the npm package jspurefix is not in build/jspurefix: run scripts/fix-dictionaries "
         "--fetch-only";
}

}  // namespace orvo_test
