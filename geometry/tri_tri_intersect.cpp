// Moller's triangle-triangle test with the intersection segment. The order of every operation
// below is the definition of the result: rearranging a sum or fusing a product changes low bits of
// the segment and, near the tolerance, which path a pair takes.
#include "geometry/geometry.h"

#include <cmath>

namespace tricrux {

void isect2(const Vec3& lone, const Vec3& other_1, const Vec3& other_2,
            double proj_lone, double proj_other_1, double proj_other_2,
            double dist_lone, double dist_other_1, double dist_other_2,
            double& cross_val_0, double& cross_val_1, Vec3& cross_pt_0, Vec3& cross_pt_1) {
  const double t1 = dist_lone / (dist_lone - dist_other_1);
  cross_val_0 = ((proj_other_1 - proj_lone) * t1) + proj_lone;
  cross_pt_0.x = lone.x + ((other_1.x - lone.x) * t1);
  cross_pt_0.y = lone.y + ((other_1.y - lone.y) * t1);
  cross_pt_0.z = lone.z + ((other_1.z - lone.z) * t1);

  const double t2 = dist_lone / (dist_lone - dist_other_2);
  cross_val_1 = ((proj_other_2 - proj_lone) * t2) + proj_lone;
  cross_pt_1.x = lone.x + ((other_2.x - lone.x) * t2);
  cross_pt_1.y = lone.y + ((other_2.y - lone.y) * t2);
  cross_pt_1.z = lone.z + ((other_2.z - lone.z) * t2);
}

int compute_intervals_isectline(const Vec3& vert_0, const Vec3& vert_1, const Vec3& vert_2,
                                double proj_0, double proj_1, double proj_2,
                                double dist_0, double dist_1, double dist_2,
                                double dist_01, double dist_02,
                                double& cross_val_0, double& cross_val_1,
                                Vec3& cross_pt_0, Vec3& cross_pt_1) {
  // The lone vertex goes first; the case order guarantees it differs in plane value from both
  // others, so isect2 never divides 0 by 0. `!= 0` is true for NaN, on purpose.
  if (dist_01 > 0.0) {
    isect2(vert_2, vert_0, vert_1, proj_2, proj_0, proj_1, dist_2, dist_0, dist_1,
           cross_val_0, cross_val_1, cross_pt_0, cross_pt_1);
  } else if (dist_02 > 0.0) {
    isect2(vert_1, vert_0, vert_2, proj_1, proj_0, proj_2, dist_1, dist_0, dist_2,
           cross_val_0, cross_val_1, cross_pt_0, cross_pt_1);
  } else if (dist_1 * dist_2 > 0.0 || dist_0 != 0.0) {
    isect2(vert_0, vert_1, vert_2, proj_0, proj_1, proj_2, dist_0, dist_1, dist_2,
           cross_val_0, cross_val_1, cross_pt_0, cross_pt_1);
  } else if (dist_1 != 0.0) {
    isect2(vert_1, vert_0, vert_2, proj_1, proj_0, proj_2, dist_1, dist_0, dist_2,
           cross_val_0, cross_val_1, cross_pt_0, cross_pt_1);
  } else if (dist_2 != 0.0) {
    isect2(vert_2, vert_0, vert_1, proj_2, proj_0, proj_1, dist_2, dist_0, dist_1,
           cross_val_0, cross_val_1, cross_pt_0, cross_pt_1);
  } else {
    return 1;  // the triangle lies in the other plane
  }
  return 0;
}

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

  double val_a0, val_a1;
  Vec3 pt_a0, pt_a1;
  if (compute_intervals_isectline(a0, a1, a2, pa0, pa1, pa2, da.d0, da.d1, da.d2, da.d01,
                                  da.d02, val_a0, val_a1, pt_a0, pt_a1)) {
    return kPairCoplanar;
  }

  double val_b0, val_b1;
  Vec3 pt_b0, pt_b1;
  // B within the tolerance of A's plane while A is not within B's (A has a tiny or zero normal):
  // B has no interval on the line, so there is no segment to give.
  if (compute_intervals_isectline(b0, b1, b2, pb0, pb1, pb2, db.d0, db.d1, db.d2, db.d01,
                                  db.d02, val_b0, val_b1, pt_b0, pt_b1)) {
    return kPairApart;
  }

  // Sort each interval; the points stay put and the swap decides which is the start.
  const bool swapped_a = val_a0 > val_a1;
  const double start_a = swapped_a ? val_a1 : val_a0;
  const double end_a = swapped_a ? val_a0 : val_a1;
  const Vec3& start_pt_a = swapped_a ? pt_a1 : pt_a0;
  const Vec3& end_pt_a = swapped_a ? pt_a0 : pt_a1;
  const bool swapped_b = val_b0 > val_b1;
  const double start_b = swapped_b ? val_b1 : val_b0;
  const double end_b = swapped_b ? val_b0 : val_b1;
  const Vec3& start_pt_b = swapped_b ? pt_b1 : pt_b0;
  const Vec3& end_pt_b = swapped_b ? pt_b0 : pt_b1;

  if (end_a < start_b || end_b < start_a) return kPairApart;  // one common value still overlaps

  // From the larger start to the smaller end; ties take B's start, and the end from the same
  // triangle as the start.
  if (start_b < start_a) {
    seg_p = start_pt_a;
    seg_q = end_b < end_a ? end_pt_b : end_pt_a;
  } else {
    seg_p = start_pt_b;
    seg_q = end_a < end_b ? end_pt_a : end_pt_b;
  }
  return kPairSegment;
}

}  // namespace tricrux
