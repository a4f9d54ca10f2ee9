// The rest of the pair test for the pairs that every rejection kept: pair_segment with both
// planes as the sweep formed them.
#include "sweep/sweep.h"

namespace tricrux {

int survivor_segments(const Triangle& a, const Vec3& normal_a, double offset_a,
                      const TriangleTable& b, const TriangleColumns& columns,
                      int* survivors, const PlaneValues* values,
                      int count, Segment* found) {
  int n = 0;
  for (int k = 0; k < count; ++k) {
    PlaneValues da = values[k];
    const int j = survivors[k];
    const Vec3 normal_b = normal_of(columns, j);
    // A NaN value can reach the segment's ends, so its sign must be the scalar test's own; the
    // sum is NaN whenever a value is (and for opposite infinities, which lose nothing).
    const double sum = (da.d0 + da.d1) + da.d2;
    if (sum != sum) da = plane_values(normal_b, columns.offset[j], a.V0, a.V1, a.V2);
    const Triangle& t = b.triangles[j];
    const PlaneValues db = plane_values(normal_a, offset_a, t.V0, t.V1, t.V2);
    if (pair_segment(a.V0, a.V1, a.V2, t.V0, t.V1, t.V2, normal_a, normal_b, da, db, found[n].P,
                     found[n].Q) == kPairSegment) {
      survivors[n++] = j;  // n <= k: only places already read are written
    }
  }
  return n;
}

}  // namespace tricrux
