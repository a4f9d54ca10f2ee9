// The lane filter built for AVX2's four lanes, for the machines that have it; chosen at run
// time by plane_a_survivors, plane_b_survivors and interval_survivors. This file is compiled
// with -mavx2 and holds nothing but the filter, so no AVX2 instruction reaches code that any
// other machine runs.
#include "geometry/geometry.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <immintrin.h>

namespace tricrux {

namespace {

#include "geometry/plane_filter_kernel.inc"

}  // namespace

int plane_a_survivors_avx2(const Vec3& normal_a, double offset_a, const TriangleColumns& b,
                           int (&survivors)[kMaxTriangles]) {
  return survivors_of_plane(normal_a, offset_a, b, survivors);
}

int plane_b_survivors_avx2(const Vec3& a0, const Vec3& a1, const Vec3& a2,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles], int count,
                           PlaneValues (&values)[kMaxTriangles]) {
  return survivors_of_planes_b(a0, a1, a2, b, survivors, count, values);
}

int interval_survivors_avx2(const Triangle& a, const Vec3& normal_a, double offset_a,
                            const TriangleTable& b_table, const TriangleColumns& b,
                            int (&survivors)[kMaxTriangles], int count,
                            PlaneValues (&values)[kMaxTriangles], int& points) {
  return survivors_of_intervals(a, normal_a, offset_a, b_table, b, survivors, count, values,
                                points);
}

}  // namespace tricrux
