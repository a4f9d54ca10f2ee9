// The conversion of a long decimal number where the C library is glibc, the reference: strtod,
// the routine that sscanf's "%lf" hands the same characters to in the whole-line conversion,
// without the cost of setting up a scan of a string for each number.
#include "ldraw/ldraw.h"

#include <cstdlib>

namespace tricrux {

bool convert_long_number(const char* first, const char* last, double& value) {
  char* end = nullptr;
  value = std::strtod(first, &end);
  return end == last;
}

}  // namespace tricrux
