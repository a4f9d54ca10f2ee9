// The pair test's first rejection for one triangle against a whole model at once. Most pairs of a
// sweep end there, so this loop is where a run spends its time. It repeats, lane by lane, exactly
// the operations of tri_tri_intersect_with_isectline (the same products and sums in the same
// order, the same snap to 0, the same strict tests), so the pairs it rejects are exactly those the
// pair test would reject, and it writes nothing: the scalar test stays the definition.
#include "geometry/geometry.h"

#include <cmath>
#include <initializer_list>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tricrux {

#if defined(TRICRUX_AVX2_FILTER)
// plane_filter_avx2.cpp: the same filter, built for four lanes.
int plane_a_survivors_avx2(const Vec3& normal_a, double offset_a, const TriangleColumns& b,
                           int (&survivors)[kMaxTriangles]);
int plane_b_survivors_avx2(const Vec3& a0, const Vec3& a1, const Vec3& a2,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles], int count,
                           PlaneValues (&values)[kMaxTriangles]);
#endif

namespace {

#include "geometry/plane_filter_kernel.inc"

void include_point(Vec3& lo, Vec3& hi, double x, double y, double z) {
  lo = Vec3{x < lo.x ? x : lo.x, y < lo.y ? y : lo.y, z < lo.z ? z : lo.z};
  hi = Vec3{x > hi.x ? x : hi.x, y > hi.y ? y : hi.y, z > hi.z ? z : hi.z};
}

}  // namespace

void fill_columns(const TriangleTable& table, TriangleColumns& columns) {
  columns = TriangleColumns{};
  columns.count = table.count;
  for (int i = 0; i < table.count; ++i) {
    const Triangle& t = table.triangles[i];
    columns.x0[i] = t.V0.x, columns.y0[i] = t.V0.y, columns.z0[i] = t.V0.z;
    columns.x1[i] = t.V1.x, columns.y1[i] = t.V1.y, columns.z1[i] = t.V1.z;
    columns.x2[i] = t.V2.x, columns.y2[i] = t.V2.y, columns.z2[i] = t.V2.z;
    triangle_plane(t.V0, t.V1, t.V2, columns.normal[i], columns.offset[i]);
  }
  for (int k = 0; k * kBlock < table.count; ++k) {
    const Triangle& t0 = table.triangles[k * kBlock];
    Vec3 lo = t0.V0, hi = t0.V0;
    bool finite = true;
    for (int i = k * kBlock; i < table.count && i < (k + 1) * kBlock; ++i) {
      for (const Vec3* v : {&table.triangles[i].V0, &table.triangles[i].V1, &table.triangles[i].V2}) {
        finite = finite && std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
        include_point(lo, hi, v->x, v->y, v->z);
      }
    }
    columns.block_low[k] = lo;
    columns.block_high[k] = hi;
    auto reach = [](double a, double b) { return -a > b ? -a : b; };  // the larger magnitude
    columns.block_reach[k] = Vec3{reach(lo.x, hi.x), reach(lo.y, hi.y), reach(lo.z, hi.z)};
    columns.block_finite[k] = finite;
  }
}

int plane_a_survivors_with(FilterVariant variant, const Vec3& normal_a, double offset_a,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles]) {
#if defined(TRICRUX_AVX2_FILTER)
  if (variant == FilterVariant::kAvx2) return plane_a_survivors_avx2(normal_a, offset_a, b, survivors);
#else
  (void)variant;
#endif
  return survivors_of_plane(normal_a, offset_a, b, survivors);
}

bool filter_variant_runs(FilterVariant variant) {
  if (variant == FilterVariant::kBuilt) return true;
#if defined(TRICRUX_AVX2_FILTER)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

int plane_b_survivors_with(FilterVariant variant, const Vec3& a0, const Vec3& a1, const Vec3& a2,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles], int count,
                           PlaneValues (&values)[kMaxTriangles]) {
#if defined(TRICRUX_AVX2_FILTER)
  if (variant == FilterVariant::kAvx2)
    return plane_b_survivors_avx2(a0, a1, a2, b, survivors, count, values);
#else
  (void)variant;
#endif
  return survivors_of_planes_b(a0, a1, a2, b, survivors, count, values);
}

namespace {

int g_widest = -1;  // 1 for the AVX2 variant, 0 for the built one, -1 not chosen yet

// The widest variant this machine runs, chosen at the first call (the program has one thread);
// every variant gives the same answer.
FilterVariant widest_variant() {
  if (g_widest < 0) g_widest = filter_variant_runs(FilterVariant::kAvx2) ? 1 : 0;
  return g_widest ? FilterVariant::kAvx2 : FilterVariant::kBuilt;
}

}  // namespace

int plane_a_survivors(const Vec3& normal_a, double offset_a, const TriangleColumns& b,
                      int (&survivors)[kMaxTriangles]) {
  return plane_a_survivors_with(widest_variant(), normal_a, offset_a, b, survivors);
}

int plane_b_survivors(const Vec3& a0, const Vec3& a1, const Vec3& a2, const TriangleColumns& b,
                      int (&survivors)[kMaxTriangles], int count,
                      PlaneValues (&values)[kMaxTriangles]) {
  return plane_b_survivors_with(widest_variant(), a0, a1, a2, b, survivors, count, values);
}

}  // namespace tricrux
