// The shortest form as std::to_chars writes it: the fast path, then the C++ library (or, in the
// page's build, C's printf) for what it leaves.
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tricrux {

#include "ldraw/shortest_fast_path.inc"

char* write_shortest(char* at, char* end, double v) { return shortest_with(at, end, v, library_shortest); }

}  // namespace tricrux
