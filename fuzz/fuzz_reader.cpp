// The LDraw reader over arbitrary bytes, read as a file stream. Checks what a caller relies on:
// the count never exceeds the table, and true means the count line was printed.
#include "ldraw/ldraw.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tricrux {
namespace {
Triangle g_places[kMaxTriangles];
TriangleTable g_table{g_places, 0, kMaxTriangles};
}
}  // namespace tricrux

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);  // the reader's console lines
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (size == 0) in = std::fopen("/dev/null", "r");  // fmemopen refuses an empty buffer
  if (!in) return 0;
  g_table.count = -7;
  ReadTally tally;
  const bool ok = load_triangles(in, g_table, tally);
  std::fclose(in);
  if (g_table.count < 0 || g_table.count > kMaxTriangles) std::abort();
  if (!ok && g_table.count < kMaxTriangles - 1) std::abort();  // overflow only near the limit
  if (tally.triangles < g_table.count || (ok && tally.triangles != g_table.count)) std::abort();
  return 0;
}
