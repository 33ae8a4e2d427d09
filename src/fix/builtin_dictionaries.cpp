// The built-in dictionaries: the FIX 4.4 layout under each BeginString the library speaks.
#include <cstdio>
#include <string>

#include "fix/fix44_layout.h"
#include "orvo/fix/dictionary.h"

namespace orvo::fix {

namespace {

enum class Flavour { fix42, fix44, fixt11 };

Dictionary make(const char* begin_string, Flavour flavour) {
  DictionaryBuilder b(begin_string);
  detail::add_fix44_layout(b);
  if (flavour == Flavour::fixt11) {
    b.field(1128, "ApplVerID", FieldType::string)
        .field(1129, "CstmApplVerID", FieldType::string)
        .field(1156, "ApplExtID", FieldType::integer)
        .field(1137, "DefaultApplVerID", FieldType::string);
    b.header().member(1128).member(1129).member(1156).end();
    b.message("A", "Logon", true).member(1137, true).end();
  }
  DictionaryResult made = b.build();
  if (!made) {
    // A mistake in the library's own tables; the tests catch it, a user gets the empty one.
    std::fprintf(stderr, "orvo_fix: built-in %s dictionary: %s\n", begin_string,
                 made.error.c_str());
  }
  return made.dictionary;
}

}  // namespace

const Dictionary& Dictionary::fix44() {
  static const Dictionary d = make("FIX.4.4", Flavour::fix44);
  return d;
}

const Dictionary& Dictionary::fix42() {
  static const Dictionary d = make("FIX.4.2", Flavour::fix42);
  return d;
}

const Dictionary& Dictionary::fixt11() {
  static const Dictionary d = make("FIXT.1.1", Flavour::fixt11);
  return d;
}

}  // namespace orvo::fix
