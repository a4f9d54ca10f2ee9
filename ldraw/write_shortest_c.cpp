// The shortest form as std::to_chars writes it, with what the fast path leaves found by C's printf
// and strtod: in its own file, so that tricrux, which writes trimmed faces with it, links none of
// the C++ library's number code (nor, through it, the maths library).
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tricrux {

#include "ldraw/shortest_fast_path.inc"

char* write_shortest_by_c(char* at, char* end, double v) {
  return shortest_with(at, end, v, shortest_by_printf);
}

}  // namespace tricrux
