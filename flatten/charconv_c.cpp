// For a C++ library without floating-point <charconv> (Emscripten's): the same results through C's
// printf and strtod.
#include "flatten/flatten.h"

namespace tricrux {

char* number_to_chars(char* at, char* end, double v) {
  return write_shortest_with_printf(at, end, v);
}

bool number_from_chars(const char* first, const char* last, double& value) {
  return read_number_with_strtod(first, last, value);
}

}  // namespace tricrux
