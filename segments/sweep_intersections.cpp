// Every pair is tested: there is no bounding-box pretest or spatial index, so the segments and
// their order depend on the two tables alone.
#include "segments/segments.h"

#include <cstdio>

bool sweep_intersections(const TriangleTable& file1, const TriangleTable& file2,
                         SegmentTable& segments) {
  std::printf("Computing intersections\n");
  segments.count = 0;
  int small_lines = 0;

  for (int i = 0; i < file1.count; ++i) {
    const Triangle& a = file1.triangles[i];
    for (int j = 0; j < file2.count; ++j) {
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
