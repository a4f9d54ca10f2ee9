// The C++ library's own floating-point <charconv>.
#include "flatten/flatten.h"

#include <charconv>

namespace tricrux {

char* number_to_chars(char* at, char* end, double v) {
  const auto [ptr, ec] = std::to_chars(at, end, v);
  // Too little room gives end, so a result equal to end doesn't by itself prove success.
  return ec == std::errc() ? ptr : end;
}

bool number_from_chars(const char* first, const char* last, double& value) {
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // "1.5x" stops at x and is refused.
  return ec == std::errc() && ptr == last;
}

}  // namespace tricrux
