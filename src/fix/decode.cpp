#include "orvo/fix/codec.h"

namespace orvo::fix {

Result decode(std::string_view wire, const Dictionary& dictionary, UniversalMessage& out) {
  (void)wire;
  (void)dictionary;
  (void)out;
  return Result{Error::incomplete, 0, 0};
}

Result decode(std::string_view wire, UniversalMessage& out) {
  return decode(wire, Dictionary::fix44(), out);
}

}  // namespace orvo::fix
