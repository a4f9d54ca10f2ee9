// A whole run over two arbitrary model files: read, read, sweep, condense, write. The first two
// bytes say where the first file ends. Checks that the sweep finds, bit for bit and in order, what
// a plain loop of the pair test over every pair finds, that the condensing gives what the plain
// all-pairs scan gives, and the invariants the writer relies on.
#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"
#include "tests/support/plain_condense.h"
#include "tests/support/plain_sweep.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tricrux {
namespace {

// The fixed tables of a plain run.
Triangle g_places1[kMaxTriangles], g_places2[kMaxTriangles];
Segment g_segment_places[kMaxSegments];
int g_classes[kMaxSegments];
TriangleTable g_file1, g_file2;
SegmentTable g_segments;
char g_output[1 << 20];

// The sweep, with the triangles it told done counted.
SweepResult counted_sweep(int& told) {
  told = 0;
  const SweepProgress progress{&told, [](void* context, int triangle) {
                                 int& t = *static_cast<int*>(context);
                                 if (triangle != t++) std::abort();  // in order, each once
                               }};
  return sweep_intersections(g_file1, g_file2, g_segments,
                             work_memory(sweep_work_bytes(g_file2.count)), progress);
}

FILE* open_bytes(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return std::fopen("/dev/null", "r");
  return fmemopen(const_cast<std::uint8_t*>(data), size, "r");
}

}  // namespace
}  // namespace tricrux

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  if (size < 2) return 0;
  const std::size_t split = ((data[0] << 8) | data[1]) % (size - 1);
  data += 2;
  size -= 2;
  FILE* in1 = open_bytes(data, split);
  FILE* in2 = open_bytes(data + split, size - split);
  if (!in1 || !in2) std::abort();
  g_file1 = TriangleTable{g_places1, 0, kMaxTriangles};
  g_file2 = TriangleTable{g_places2, 0, kMaxTriangles};
  g_segments = SegmentTable{g_segment_places, g_classes, 0, kMaxSegments, nullptr, nullptr};
  ReadTally tally;
  const bool read =
      load_triangles(in1, g_file1, tally) && load_triangles(in2, g_file2, tally);
  std::fclose(in1);
  std::fclose(in2);
  if (!read) return 0;
  int told = 0;
  const SweepResult result = counted_sweep(told);
  const bool swept = result.end == SweepEnd::kComplete;
  int small = 0;
  const std::vector<Segment> found = plain::sweep(g_file1, g_file2, small);
  const bool fits = found.size() <= static_cast<size_t>(kMaxSegments);
  if (swept != fits) std::abort();
  if (!swept) {
    if (g_segments.count != kMaxSegments) std::abort();
    return 0;
  }
  if (result.small_lines != small || told != g_file1.count) std::abort();
  if (static_cast<size_t>(g_segments.count) != found.size() ||
      (!found.empty() &&
       std::memcmp(g_segments.segments, found.data(), sizeof(Segment) * found.size()) != 0)) {
    std::abort();
  }
  // The condensing against the plain all-pairs scan, bit for bit.
  std::vector<Segment> expected(g_segments.segments, g_segments.segments + g_segments.count);
  std::vector<int> expected_classes;
  plain::condense(expected, expected_classes);
  condense_colinear(g_segments, work_memory(condense_work_bytes(g_segments.count)));
  for (int i = 0; i < g_segments.count; ++i) {
    if (g_segments.direction_class[i] != expected_classes[i] ||
        std::memcmp(&g_segments.segments[i], &expected[i], sizeof(Segment)) != 0) {
      std::abort();
    }
  }

  int survivors = 0;
  for (int i = 0; i < g_segments.count; ++i) {
    const int c = g_segments.direction_class[i];
    if (c < kMergedAway || c > g_segments.count) std::abort();
    if (c >= 0) ++survivors;
  }
  FILE* out = fmemopen(g_output, sizeof g_output, "w");
  if (!out) std::abort();
  if (write_intersection_file(out, "a.ldr", "b.ldr", "out.ldr", g_segments) != survivors) std::abort();
  const long length = std::ftell(out);
  std::fclose(out);
  // Header (4 lines) + one line per survivor + the end line.
  int lines = 0;
  for (long i = 0; i < length && i < static_cast<long>(sizeof g_output); ++i) lines += g_output[i] == '\n';
  if (length < static_cast<long>(sizeof g_output) - 1 && lines != 5 + survivors) std::abort();
  return 0;
}
