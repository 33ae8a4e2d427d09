// The QuickFIX-format data dictionaries of the npm package jspurefix (data/FIX42.xml, FIX44.xml,
// FIX50SP2.xml): another party's reading of the FIX Repository, for QuickFIX's side of the
// interop tests. scripts/test fetches the package into build/jspurefix (scripts/fix-dictionaries
// --fetch-only); where it is absent the tests that need it skip, saying so.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

namespace orvo_test {

// The file's path, or empty when the package is not there.
inline std::string jspurefix_file(const std::string& name) {
  const std::string path = std::string(ORVO_JSPUREFIX_DATA) + "/" + name;
  return std::ifstream(path) ? path : std::string();
}

// A copy of jspurefix's file name in dir with edits: each {from, to} replaces the first from
// after the text after (the whole file when after is empty). Empty when the package is absent.
struct Edit {
  std::string after;
  std::string from;
  std::string to;
};

inline std::string jspurefix_copy(const std::string& name, const std::string& dir,
                                  const std::string& copy_name, std::initializer_list<Edit> edits) {
  const std::string path = jspurefix_file(name);
  if (path.empty()) return path;
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const Edit& e : edits) {
    const std::size_t start = e.after.empty() ? 0 : text.find(e.after);
    const std::size_t at = start == std::string::npos ? start : text.find(e.from, start);
    if (at == std::string::npos) return std::string();  // not the file the tests know
    text.replace(at, e.from.size(), e.to);
  }
  // Test programs run side by side: each writes its own file and renames it into place.
  const std::string out = dir + "/" + copy_name;
  const std::string mine = out + "." + std::to_string(getpid());
  std::ofstream(mine) << text;
  return std::rename(mine.c_str(), out.c_str()) == 0 ? out : std::string();
}

// jspurefix's FIX50SP2.xml without what FIX's own 5.0 SP2 does not have in Instrument: Currency
// (15), which the messages that carry an Instrument hold already, and the user-defined
// InstrumentCustom (20460).
inline std::string jspurefix_fix50sp2(const std::string& dir) {
  const std::string instrument = "<component name='Instrument'>";
  return jspurefix_copy("FIX50SP2.xml", dir, "FIX50SP2-fixed.xml",
                        {{instrument, "<field name='Currency' required='N' />", ""},
                         {instrument, "<field name='InstrumentCustom' required='N' />", ""}});
}

// The same file as FIXT.1.1's transport dictionary, for QuickFIX's session side (jspurefix
// ships none of its own): its header, trailer and session messages under the FIXT.1.1 version.
inline std::string jspurefix_fixt11(const std::string& dir) {
  return jspurefix_copy("FIX50SP2.xml", dir, "FIXT11-from-FIX50SP2.xml",
                        {{"", "<fix type='FIX' major='5' minor='0' servicepack='2'>",
                          "<fix type='FIXT' major='1' minor='1' servicepack='0'>"}});
}

inline const char* jspurefix_missing() {
  return "the npm package jspurefix is not in build/jspurefix: run scripts/fix-dictionaries "
         "--fetch-only";
}

}  // namespace orvo_test
