// Decodes the input as one FIX message with each built-in dictionary (FIX 4.2, FIX 4.4, FIXT.1.1
// and FIX 5.0 SP2), with the built-in its BeginString picks, and with a small one of nested groups
// and data fields. Whatever decodes must encode, and decoding that again
// must give the same message: decode(encode(decode(x))) == decode(x), and encoding is stable.
// Refusing only refuses: what decodes with every refusal decodes the same with the defaults; and
// unknown fields staying in group entries decode without fault of their own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fix/fix_test_util.h"
#include "orvo/fix/codec.h"
#include "orvo/fix/field_reader.h"
#include "orvo/fix/framer.h"

namespace {

void check(std::string_view wire, const orvo::fix::Dictionary& dictionary) {
  using namespace orvo::fix;
  FieldReader reader(wire, dictionary);
  for (FieldView f; reader.next(f);) {
    if (f.value.empty() || f.offset >= wire.size()) __builtin_trap();
  }
  DecodeOptions strict;
  strict.unknown_fields = strict.user_defined_fields = strict.unknown_messages = Unknown::refuse;
  UniversalMessage refused;
  const bool strictly = static_cast<bool>(decode(wire, dictionary, strict, refused));
  DecodeOptions staying;
  staying.unknown_in_group = UnknownInGroup::stay_in_entry;
  UniversalMessage stayed;
  (void)decode(wire, dictionary, staying, stayed);
  UniversalMessage first;
  if (!decode(wire, dictionary, first)) {
    if (strictly) __builtin_trap();
    return;
  }
  if (strictly && orvo::fix::testing::dump(refused) != orvo::fix::testing::dump(first)) {
    __builtin_trap();
  }
  std::size_t size = 0;
  if (!check_frame(wire, size) || size != wire.size()) __builtin_trap();
  std::string encoded;
  if (!encode(first, dictionary, encoded)) __builtin_trap();
  UniversalMessage second;
  if (!decode(encoded, dictionary, second)) __builtin_trap();
  if (orvo::fix::testing::dump(first) != orvo::fix::testing::dump(second)) __builtin_trap();
  std::string again;
  if (!encode(second, dictionary, again) || again != encoded) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvo::fix::Dictionary small = orvo::fix::testing::small_dictionary();
  const std::string_view wire(reinterpret_cast<const char*>(data), size);
  using orvo::fix::Dictionary;
  for (const Dictionary* d : {&Dictionary::fix42(), &Dictionary::fix44(), &Dictionary::fixt11(),
                              &Dictionary::fix50sp2(), &small}) {
    check(wire, *d);
  }
  UniversalMessage picked;
  (void)orvo::fix::decode(wire, picked);
  return 0;
}
