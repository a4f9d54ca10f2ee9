// The reader's direct line conversion against sscanf on arbitrary lines: the type probe and every
// field of both face formats, bit for bit, including which fields a line leaves as they were.
#include "ldraw/ldraw.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  char line[kLineBuffer];
  const std::size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
  std::memcpy(line, data, n);
  line[n] = '\0';
  int type = -1;
  std::sscanf(line, "%d", &type);
  if (scan_line_type(line) != type) std::abort();
  for (int numbers : {9, 12}) {
    double fast[12], reference[12];
    for (int k = 0; k < 12; ++k) fast[k] = reference[k] = -1234.5 - k;
    scan_face(line, numbers, fast);
    scan_face_with_sscanf(line, numbers, reference);
    if (std::memcmp(fast, reference, sizeof fast) != 0) std::abort();
  }
  return 0;
}
