// Every pair is tested: there is no bounding-box pretest or spatial index, so the segments and
// their order depend on the two tables alone. The pair test runs with each triangle's plane
// formed once instead of once per pair: its two rejections first, then pair_segment, the rest of
// the same test with the same arithmetic. A pair counts only when the test gives a segment and no
// coplanar flag, so the overlap test of coplanar pairs, which can give neither, is left out.
#include "segments/segments.h"

#include <cstdio>

namespace tricrux {

namespace {

// Set up per sweep, rewritten whole each time; kept out of the stack for their size.
TriangleColumns g_file2_columns;
int g_survivors[kMaxTriangles];
PlaneValues g_a_values[kMaxTriangles];  // A's plane values against each survivor's plane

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
    int survivors = plane_a_survivors(normal_a, offset_a, g_file2_columns, g_survivors);
    // The pair test's second rejection, with B's plane formed once for the whole sweep. A
    // coplanar pair (A in B's plane) gives no segment whatever its overlap, so it goes too, and
    // the overlap test in the plane is never run.
    survivors = plane_b_survivors(a.V0, a.V1, a.V2, g_file2_columns, g_survivors, survivors,
                                  g_a_values);
    for (int k = 0; k < survivors; ++k) {
      // Then the rest of the pair test with both planes as formed here.
      PlaneValues da = g_a_values[k];
      const int j = g_survivors[k];
      const Vec3 normal_b = normal_of(g_file2_columns, j);
      // A NaN value can reach the segment's ends, so its sign must be the scalar test's own; the
      // sum is NaN whenever a value is (and for opposite infinities, which lose nothing).
      const double sum = (da.d0 + da.d1) + da.d2;
      if (sum != sum) da = plane_values(normal_b, g_file2_columns.offset[j], a.V0, a.V1, a.V2);
      const Triangle& b = file2.triangles[j];
      const PlaneValues db = plane_values(normal_a, offset_a, b.V0, b.V1, b.V2);
      Vec3 seg_p, seg_q;
      if (pair_segment(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, normal_a, normal_b, da, db, seg_p,
                       seg_q) != kPairSegment) {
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
