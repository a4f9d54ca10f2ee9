// A box as the programs print it and --box reads it.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <initializer_list>

namespace tricrux {

std::string box_text(const Box& b) {
  char text[6 * (kShortestRoom + 1)];
  char* at = text;
  for (const double v : {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z}) {
    if (at != text) *at++ = ',';
    at = shortest_by_printf(at, text + sizeof text, v);
  }
  return std::string(text, at);
}

}  // namespace tricrux
