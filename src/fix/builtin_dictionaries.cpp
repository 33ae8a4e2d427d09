// The built-in dictionaries, made on first use from the tables scripts/fix-dictionaries generates
// from the FIX Repository: FIX 4.2, FIX 4.4, and FIX 5.0 SP2 split into its FIXT.1.1 session
// dictionary and its application dictionary.
#include <cstdio>
#include <string>

#include "fix/builtin_tables.h"
#include "orvo/fix/dictionary.h"

namespace orvo::fix {

namespace {

using detail::BuiltinTables;
using detail::Op;

// Which of a version's messages a dictionary takes.
enum class Messages { all, session, application };

bool keeps(Messages which, bool admin) {
  return which == Messages::all || (which == Messages::session) == admin;
}

Dictionary make(const BuiltinTables& t, Messages which) {
  DictionaryBuilder b(t.begin_string);
  const char* text = t.text;
  for (std::size_t i = 0; i < t.field_count; ++i) {
    const detail::FieldRow& f = t.fields[i];
    b.field(f.tag, text + f.name, f.type);
    if (f.length_tag != 0) b.data_pair(f.length_tag, f.tag);
    for (std::uint32_t e = f.first_enum; e < f.first_enum + f.enum_count; ++e) {
      b.value(f.tag, text + t.enums[e].value, text + t.enums[e].name);
    }
  }
  bool skipping = false;  // inside a message this dictionary leaves out
  for (std::size_t i = 0; i < t.program_size; ++i) {
    const auto op = static_cast<Op>(t.program[i] >> 24);
    const auto arg = static_cast<int>(t.program[i] & 0xffffffu);
    if (skipping) {
      skipping = op != Op::end;
      continue;
    }
    switch (op) {
      case Op::header:
        b.header();
        break;
      case Op::trailer:
        b.trailer();
        break;
      case Op::component:
        b.component(text + t.components[arg]);
        break;
      case Op::message: {
        const detail::MessageRow& m = t.messages[arg];
        if (!keeps(which, m.admin)) {
          skipping = true;
          break;
        }
        b.message(text + m.msg_type, text + m.name, m.admin);
        break;
      }
      case Op::end:
        b.end();
        break;
      case Op::member:
      case Op::required_member:
        b.member(arg, op == Op::required_member);
        break;
      case Op::group:
      case Op::required_group:
        b.group(arg, op == Op::required_group);
        break;
      case Op::end_group:
        b.end_group();
        break;
      case Op::use:
        b.use(text + t.components[arg]);
        break;
    }
  }
  DictionaryResult made = b.build();
  if (!made) {
    // A mistake in the library's own tables; the tests catch it, a user gets the empty one.
    std::fprintf(stderr, "orvo_fix: built-in %s dictionary: %s\n", t.begin_string,
                 made.error.c_str());
  }
  return made.dictionary;
}

}  // namespace

const Dictionary& Dictionary::fix42() {
  static const Dictionary d = make(detail::kFix42Tables, Messages::all);
  return d;
}

const Dictionary& Dictionary::fix44() {
  static const Dictionary d = make(detail::kFix44Tables, Messages::all);
  return d;
}

const Dictionary& Dictionary::fixt11() {
  static const Dictionary d = make(detail::kFix50sp2Tables, Messages::session);
  return d;
}

const Dictionary& Dictionary::fix50sp2() {
  static const Dictionary d = make(detail::kFix50sp2Tables, Messages::application);
  return d;
}

}  // namespace orvo::fix
