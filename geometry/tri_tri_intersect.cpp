// Moller's triangle-triangle test with the intersection segment. The order of every operation
// below is the definition of the result: rearranging a sum or fusing a product changes low bits of
// the segment and, near the tolerance, which path a pair takes.
#include "geometry/geometry.h"

#include <cmath>

namespace tricrux {

namespace {

// One triangle's interval on the planes' common line with its ends' points not formed yet: most
// intervals are apart from the other triangle's, and a segment needs two of the four points.
// The point of end e is lone + (other[e] - lone) * t[e], axis by axis.
struct Interval {
  double value[2];  // unsorted
  double t[2];
  const Vec3* lone;
  const Vec3* other[2];
};

// Where the edges lone -> other_1 and lone -> other_2 cross the other triangle's plane: the
// values on the axis and the edge parameters t, always both. The lone plane value must differ
// from both others (else t is 0/0), which the cases of compute_intervals_isectline ensure.
inline void isect2(const Vec3& lone, const Vec3& other_1, const Vec3& other_2,
                        double proj_lone, double proj_other_1, double proj_other_2,
                        double dist_lone, double dist_other_1, double dist_other_2,
                        Interval& interval) {
  interval.t[0] = dist_lone / (dist_lone - dist_other_1);
  interval.value[0] = ((proj_other_1 - proj_lone) * interval.t[0]) + proj_lone;
  interval.t[1] = dist_lone / (dist_lone - dist_other_2);
  interval.value[1] = ((proj_other_2 - proj_lone) * interval.t[1]) + proj_lone;
  interval.lone = &lone;
  interval.other[0] = &other_1;
  interval.other[1] = &other_2;
}

inline Vec3 end_point(const Interval& interval, int e) {
  const Vec3& lone = *interval.lone;
  const Vec3& other = *interval.other[e];
  const double t = interval.t[e];
  return Vec3{lone.x + ((other.x - lone.x) * t), lone.y + ((other.y - lone.y) * t),
              lone.z + ((other.z - lone.z) * t)};
}

// One triangle's interval on the planes' common line, through one call of isect2 with the lone
// vertex first. proj_* are the vertices' coordinates on the axis, dist_* their plane values
// against the other triangle's plane (after the tolerance), dist_01 and dist_02 the caller's
// products dist_0 * dist_1 and dist_0 * dist_2. Returns 1, writing nothing, when all three plane
// values are 0 (the triangle lies in the other plane); otherwise writes interval and returns 0.
// The ends' points are formed later, by end_point, for the two a segment needs.
inline int compute_intervals_isectline(const Vec3& vert_0, const Vec3& vert_1, const Vec3& vert_2,
                                       double proj_0, double proj_1, double proj_2,
                                       double dist_0, double dist_1, double dist_2,
                                       double dist_01, double dist_02, Interval& interval) {
  // The lone vertex goes first; the case order guarantees it differs in plane value from both
  // others, so no t is 0/0. `!= 0` is true for NaN, on purpose.
  if (dist_01 > 0.0) {
    isect2(vert_2, vert_0, vert_1, proj_2, proj_0, proj_1, dist_2, dist_0, dist_1, interval);
  } else if (dist_02 > 0.0) {
    isect2(vert_1, vert_0, vert_2, proj_1, proj_0, proj_2, dist_1, dist_0, dist_2, interval);
  } else if (dist_1 * dist_2 > 0.0 || dist_0 != 0.0) {
    isect2(vert_0, vert_1, vert_2, proj_0, proj_1, proj_2, dist_0, dist_1, dist_2, interval);
  } else if (dist_1 != 0.0) {
    isect2(vert_1, vert_0, vert_2, proj_1, proj_0, proj_2, dist_1, dist_0, dist_2, interval);
  } else if (dist_2 != 0.0) {
    isect2(vert_2, vert_0, vert_1, proj_2, proj_0, proj_1, dist_2, dist_0, dist_1, interval);
  } else {
    return 1;  // the triangle lies in the other plane
  }
  return 0;
}

}  // namespace

int tri_tri_intersect_with_isectline(const Vec3& a0, const Vec3& a1, const Vec3& a2,
                                     const Vec3& b0, const Vec3& b1, const Vec3& b2,
                                     int& coplanar_flag, Vec3& seg_p, Vec3& seg_q) {
  Vec3 normal_a;
  double offset_a;
  triangle_plane(a0, a1, a2, normal_a, offset_a);

  const PlaneValues db = plane_values(normal_a, offset_a, b0, b1, b2);
  if (strictly_one_side(db)) return 0;  // B strictly on one side of A's plane

  // Most pairs of a sweep end above; B's plane is only worth forming for the rest.
  Vec3 normal_b;
  double offset_b;
  triangle_plane(b0, b1, b2, normal_b, offset_b);
  const PlaneValues da = plane_values(normal_b, offset_b, a0, a1, a2);
  if (strictly_one_side(da)) return 0;  // A strictly on one side of B's plane

  switch (pair_segment(a0, a1, a2, b0, b1, b2, normal_a, normal_b, da, db, seg_p, seg_q)) {
    case kPairCoplanar:
      coplanar_flag = 1;
      return coplanar_tri_tri(normal_a, a0, a1, a2, b0, b1, b2);
    case kPairSegment:
      coplanar_flag = 0;
      return 1;
    default:
      coplanar_flag = 0;
      return 0;
  }
}

PairPath pair_segment(const Vec3& a0, const Vec3& a1, const Vec3& a2, const Vec3& b0,
                      const Vec3& b1, const Vec3& b2, const Vec3& normal_a, const Vec3& normal_b,
                      const PlaneValues& da, const PlaneValues& db, Vec3& seg_p, Vec3& seg_q) {
  // Order points along the planes' common line by one coordinate only: the one where the line
  // runs longest, ties to the lower axis (a NaN never wins).
  const Vec3 line_dir = cross(normal_a, normal_b);
  int axis = 0;
  double largest = std::fabs(line_dir.x);
  if (std::fabs(line_dir.y) > largest) {
    axis = 1;
    largest = std::fabs(line_dir.y);
  }
  if (std::fabs(line_dir.z) > largest) axis = 2;

  const double pa0 = coord(a0, axis), pa1 = coord(a1, axis), pa2 = coord(a2, axis);
  const double pb0 = coord(b0, axis), pb1 = coord(b1, axis), pb2 = coord(b2, axis);

  Interval a;
  if (compute_intervals_isectline(a0, a1, a2, pa0, pa1, pa2, da.d0, da.d1, da.d2, da.d01, da.d02,
                                  a)) {
    return kPairCoplanar;
  }
  Interval b;
  // B within the tolerance of A's plane while A is not within B's (A has a tiny or zero normal):
  // B has no interval on the line, so there is no segment to give.
  if (compute_intervals_isectline(b0, b1, b2, pb0, pb1, pb2, db.d0, db.d1, db.d2, db.d01, db.d02,
                                  b)) {
    return kPairApart;
  }

  // Sort each interval; the ends stay put and the swap decides which is the start.
  const int start_end_a = a.value[0] > a.value[1] ? 1 : 0;
  const double start_a = a.value[start_end_a], end_a = a.value[1 - start_end_a];
  const int start_end_b = b.value[0] > b.value[1] ? 1 : 0;
  const double start_b = b.value[start_end_b], end_b = b.value[1 - start_end_b];

  if (end_a < start_b || end_b < start_a) return kPairApart;  // one common value still overlaps

  // From the larger start to the smaller end; ties take B's start, and the end from the same
  // triangle as the start.
  if (start_b < start_a) {
    seg_p = end_point(a, start_end_a);
    seg_q = end_b < end_a ? end_point(b, 1 - start_end_b) : end_point(a, 1 - start_end_a);
  } else {
    seg_p = end_point(b, start_end_b);
    seg_q = end_a < end_b ? end_point(a, 1 - start_end_a) : end_point(b, 1 - start_end_b);
  }
  return kPairSegment;
}

}  // namespace tricrux
