// The long decimals that read_decimal leaves, on Windows: MinGW's strtod does not always round a
// long or far-scaled decimal correctly, while glibc's, the reference, does; std::from_chars
// rounds correctly too, so the same text gives the same double as on Linux.
#include "ldraw/ldraw.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tricrux {

bool library_decimal(const char* first, const char* last, double& value) {
  const bool negative = first < last && *first == '-';
  if (first < last && *first == '+') ++first;  // from_chars takes '-' but not '+'
  const auto [end, ec] = std::from_chars(first, last, value);
  if (end != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // glibc gives the overflowed value as infinity and the underflowed one as zero, with the
    // number's sign; the exponent written tells which (a plain number's exponent must be far
    // beyond the double's range to leave it).
    const char* e = static_cast<const char*>(std::memchr(first, 'e', last - first));
    if (!e) e = static_cast<const char*>(std::memchr(first, 'E', last - first));
    const char* digit = first + (negative ? 1 : 0);
    while (digit < last && *digit == '0') ++digit;
    const bool overflow =
        e ? e + 1 < last && e[1] != '-' : digit < last && *digit >= '1' && *digit <= '9';
    value = overflow ? HUGE_VAL : 0.0;
    if (negative) value = -value;
    return true;
  }
  return ec == std::errc();
}

}  // namespace tricrux
