// The shortest form of a double that write_shortest's fast path leaves, by the C++ library's own
// std::to_chars.
#include "ldraw/ldraw.h"

#include <charconv>

namespace tricrux {

char* library_shortest(char* at, char* end, double v) {
  const auto [ptr, ec] = std::to_chars(at, end, v);
  return ec == std::errc() ? ptr : end;
}

}  // namespace tricrux
