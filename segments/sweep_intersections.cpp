// Every pair is tested: there is no bounding-box pretest or spatial index, so the segments and
// their order depend on the two tables alone. Before the pair test, its two plane rejections are
// replayed with each triangle's plane formed once instead of once per pair: they skip only pairs
// that the pair test would end with 0 and nothing written, with the same arithmetic.
#include "segments/segments.h"

#include <cstdio>

namespace tricrux {

namespace {

// Set up per sweep, rewritten whole each time; kept out of the stack for their size.
TriangleColumns g_file2_columns;
int g_survivors[kMaxTriangles];

}  // namespace

bool sweep_intersections(const TriangleTable& file1, const TriangleTable& file2,
                         SegmentTable& segments) {
  std::printf("Computing intersections\n");
  segments.count = 0;
  int small_lines = 0;
  fill_columns(file2, g_file2_columns);

  for (int i = 0; i < file1.count; ++i) {
    const Triangle& a = file1.triangles[i];
    Vec3 normal_a;
    double offset_a;
    triangle_plane(a.V0, a.V1, a.V2, normal_a, offset_a);
    // The survivors come in increasing j, so segments keep their discovery order.
    const int survivors = plane_a_survivors(normal_a, offset_a, g_file2_columns, g_survivors);
    for (int k = 0; k < survivors; ++k) {
      const int j = g_survivors[k];
      // The pair test's second rejection, with B's plane formed once for the whole sweep.
      if (strictly_one_side(plane_values(g_file2_columns.normal[j], g_file2_columns.offset[j],
                                         a.V0, a.V1, a.V2))) {
        continue;
      }
      const Triangle& b = file2.triangles[j];
      int coplanar_flag = 0;
      Vec3 seg_p, seg_q;
      if (!tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, coplanar_flag,
                                            seg_p, seg_q) ||
          coplanar_flag != 0) {
        continue;
      }
      if (l1_distance(seg_p, seg_q) < kShortestSegment) {
        ++small_lines;  // counted even when the table is full: a dropped line is no overflow
        continue;
      }
      if (segments.count == kMaxSegments) {
        std::printf("Too many intersection lines found\n");
        return false;
      }
      segments.segments[segments.count] = Segment{seg_p, seg_q};
      ++segments.count;
    }
    std::printf(".");
  }

  std::printf("\n%d triangle intersections found\n", segments.count);
  std::printf("%d small line(s) < %g ignored\n", small_lines, kShortestSegment);
  return true;
}

}  // namespace tricrux
