#include "orvo/fix/codec.h"

namespace orvo::fix {

Result encode(const IFieldGroup& message, const Dictionary& dictionary, std::string& out) {
  (void)message;
  (void)dictionary;
  (void)out;
  return Result{Error::bad_value, 0, 0};
}

}  // namespace orvo::fix
