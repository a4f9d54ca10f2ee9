// The pair test's first rejection for one triangle against a whole model at once. Most pairs of a
// sweep end there, so this loop is where a run spends its time. It repeats, lane by lane, exactly
// the operations of tri_tri_intersect_with_isectline (the same products and sums in the same
// order, the same snap to 0, the same strict tests), so the pairs it rejects are exactly those the
// pair test would reject, and it writes nothing: the scalar test stays the definition.
#include "geometry/geometry.h"

namespace {

// GCC and Clang vector types of the target's native width: each operation is the IEEE operation
// of every lane, with the build's -ffp-contract=off in force like anywhere else. Two lanes are
// SSE2 on any x86-64 (and NEON on 64-bit ARM); four where AVX is enabled.
#if defined(__AVX__)
constexpr int kLanes = 4;
#else
constexpr int kLanes = 2;
#endif
static_assert(kColumnPadding % kLanes == 0, "a vector must not read past the columns");

typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long Mask __attribute__((vector_size(kLanes * sizeof(long long))));

inline Lanes load(const double* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

// (n.x*x + n.y*y) + n.z*z, then + offset: dot(normal_a, b) + offset_a of the pair test.
inline Lanes plane_values(const Vec3& n, double offset, const double* x, const double* y,
                          const double* z) {
  return ((n.x * load(x) + n.y * load(y)) + n.z * load(z)) + offset;
}

// snap_plane_value per lane: |v| < tolerance becomes +0.0. The magnitude is v with its sign bit
// cleared, as fabs forms it.
inline Lanes snap(Lanes v) {
  const Mask no_sign = (Mask){} + 0x7fffffffffffffffLL;
  const Lanes magnitude = (Lanes)((Mask)v & no_sign);
  const Lanes zero = {};
  return magnitude < kPlaneTolerance ? zero : v;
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
}

int plane_a_survivors(const Vec3& normal_a, double offset_a, const TriangleColumns& b,
                      int (&survivors)[kMaxTriangles]) {
  int n = 0;
  for (int first = 0; first < b.count; first += kLanes) {
    const Lanes db0 = snap(plane_values(normal_a, offset_a, b.x0 + first, b.y0 + first, b.z0 + first));
    const Lanes db1 = snap(plane_values(normal_a, offset_a, b.x1 + first, b.y1 + first, b.z1 + first));
    const Lanes db2 = snap(plane_values(normal_a, offset_a, b.x2 + first, b.y2 + first, b.z2 + first));
    const Mask rejected = (db0 * db1 > 0.0) & (db0 * db2 > 0.0);
    bool all_rejected = true;
    for (int lane = 0; lane < kLanes; ++lane) all_rejected = all_rejected && rejected[lane];
    if (all_rejected) continue;  // the common case: the whole group lies off A's plane
    for (int lane = 0; lane < kLanes && first + lane < b.count; ++lane) {
      if (!rejected[lane]) survivors[n++] = first + lane;
    }
  }
  return n;
}
