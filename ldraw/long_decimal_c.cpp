// The long decimals that read_decimal leaves, where the C library rounds every decimal correctly
// (glibc, the reference, and the page's): its own strtod, the routine that sscanf's "%lf" hands
// the same characters to.
#include "ldraw/ldraw.h"

namespace tricrux {

bool library_decimal(const char* first, const char* last, double& value) {
  return decimal_by_strtod(first, last, value);
}

}  // namespace tricrux
