// The shortest form of a double that write_shortest's fast path leaves, for the page, whose C++
// library has no floating-point std::to_chars: the same text found with C's printf and strtod.
#include "ldraw/ldraw.h"

namespace tricrux {

char* library_shortest(char* at, char* end, double v) { return shortest_by_printf(at, end, v); }

}  // namespace tricrux
