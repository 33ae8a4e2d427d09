#include "orvo/fix/timestamp.h"

namespace orvo::fix {

std::size_t format_timestamp(UtcTime, TimePrecision, char*, std::size_t) noexcept {
  return 0;
}

std::string format_timestamp(UtcTime, TimePrecision) {
  return std::string();
}

bool parse_timestamp(std::string_view, UtcTime&, TimePrecision*) noexcept {
  return false;
}

UtcTime now(TimePrecision) noexcept {
  return UtcTime();
}

bool from_cutc_timestamp(CUTCTimestamp&, UtcTime&) noexcept {
  return false;
}

bool to_cutc_timestamp(UtcTime, CUTCTimestamp&) noexcept {
  return false;
}

}  // namespace orvo::fix
