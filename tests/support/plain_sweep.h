// The sweep as first written: every pair through the scalar pair test alone, for comparing with
// the program's own (tests, fuzzers).
#pragma once

#include "geometry/geometry.h"

#include <vector>

namespace tricrux {
namespace plain {

// The segments of every pair of file1 (outer) and file2 (inner) that the pair test gives and that
// are at least kShortestSegment long, in order; small counts the shorter ones.
inline std::vector<Segment> sweep(const TriangleTable& file1, const TriangleTable& file2,
                                  int& small) {
  std::vector<Segment> found;
  small = 0;
  for (int i = 0; i < file1.count; ++i) {
    const Triangle& a = file1.triangles[i];
    for (int j = 0; j < file2.count; ++j) {
      const Triangle& b = file2.triangles[j];
      int flag = 0;
      Vec3 p, q;
      if (!tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, flag, p, q) ||
          flag != 0) {
        continue;
      }
      if (l1_distance(p, q) < kShortestSegment) {
        ++small;
        continue;
      }
      found.push_back(Segment{p, q});
    }
  }
  return found;
}

}  // namespace plain
}  // namespace tricrux
