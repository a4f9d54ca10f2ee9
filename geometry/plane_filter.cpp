// The pair test's first rejection for one triangle against a whole model at once. Most pairs of a
// sweep end there, so this loop is where a run spends its time. It repeats, lane by lane, exactly
// the operations of tri_tri_intersect_with_isectline (the same products and sums in the same
// order, the same snap to 0, the same strict tests), so the pairs it rejects are exactly those the
// pair test would reject, and it writes nothing: the scalar test stays the definition.
#include "geometry/geometry.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tricrux {

namespace {

// GCC and Clang vector types of the target's native width: each operation is the IEEE operation
// of every lane, with the build's -ffp-contract=off in force like anywhere else. Two lanes are
// SSE2 on any x86-64 (and NEON on 64-bit ARM); four where AVX is enabled.
#if defined(__AVX__)
constexpr int kLanes = 4;
#else
constexpr int kLanes = 2;
#endif
// Triangles per step: one test of the combined mask decides for all of them.
constexpr int kGroup = 4;
static_assert(kGroup % kLanes == 0 && kColumnPadding % kGroup == 0,
              "a step must not read past the columns");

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

// One bit per lane, set where the lane's comparison held.
inline unsigned lane_bits(Mask m) {
#if defined(__AVX__)
  return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m));
#elif defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_pd((__m128d)m));
#else
  unsigned bits = 0;
  for (int lane = 0; lane < kLanes; ++lane) bits |= m[lane] ? 1u << lane : 0u;
  return bits;
#endif
}

// Bit i set where the pair with triangle first + i is rejected by A's plane.
inline unsigned rejected_bits(const Vec3& n, double offset, const TriangleColumns& b, int first) {
  const Lanes db0 = snap(plane_values(n, offset, b.x0 + first, b.y0 + first, b.z0 + first));
  const Lanes db1 = snap(plane_values(n, offset, b.x1 + first, b.y1 + first, b.z1 + first));
  const Lanes db2 = snap(plane_values(n, offset, b.x2 + first, b.y2 + first, b.z2 + first));
  return lane_bits(db0 * db1 > 0.0) & lane_bits(db0 * db2 > 0.0);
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
  constexpr unsigned kWholeGroup = (1u << kGroup) - 1;
  const int count = b.count;
  int n = 0;
  for (int first = 0; first < count; first += kGroup) {
    unsigned rejected = 0;
    for (int v = 0; v < kGroup / kLanes; ++v)
      rejected |= rejected_bits(normal_a, offset_a, b, first + v * kLanes) << (v * kLanes);
    if (rejected == kWholeGroup) continue;  // the common case: the whole group is off A's plane
    for (int i = 0; i < kGroup && first + i < count; ++i) {
      if (!(rejected & (1u << i))) survivors[n++] = first + i;
    }
  }
  return n;
}

}  // namespace tricrux
