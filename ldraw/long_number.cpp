// The conversion of a long decimal number where the C library is glibc, the reference: its own
// "%lf", the routine that sscanf applies to the same text in the whole-line conversion.
#include "ldraw/ldraw.h"

#include <cstdio>

namespace tricrux {

bool convert_long_number(const char* first, const char* last, double& value) {
  int used = 0;
  return std::sscanf(first, "%lf%n", &value, &used) == 1 && first + used == last;
}

}  // namespace tricrux
