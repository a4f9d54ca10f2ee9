// The first rejection of columns ordered for large models, over arbitrary doubles, against the
// pair test: every triangle it leaves out with A's far bounds (far from A, or in A's plane) and
// keeps without them gives no segment, and it keeps none that the rejection without them drops.
// The input is A's three points and up to 32 triangles of B, as little-endian doubles; B's table
// is those triangles repeated, moved along the axes by steps of every size, up to the size from
// which the sweep orders its columns so.
#include "sweep/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  constexpr std::size_t kPoint = 3 * sizeof(double);
  if (size < 6 * kPoint) return 0;
  std::vector<Vec3> points((size / kPoint) > 99 ? 99 : size / kPoint);
  std::memcpy(points.data(), data, points.size() * kPoint);
  // Small integers in the last byte's low bit make exact contacts and shared planes common.
  if (data[size - 1] & 1) {
    for (Vec3& v : points) {
      v = Vec3{std::fmod(std::trunc(v.x), 7.0), std::fmod(std::trunc(v.y), 7.0),
               std::fmod(std::trunc(v.z), 7.0)};
    }
  }
  const Triangle a = {points[0], points[1], points[2]};
  const int seeds = static_cast<int>(points.size() / 3) - 1;
  static std::vector<Triangle> b(kMinApartTriangles);
  const double steps[] = {0.0, 1e-7, 0.5, 3.0, 40.0, 1e4};
  for (int j = 0; j < kMinApartTriangles; ++j) {
    const int at = 3 + 3 * (j % seeds);
    const Triangle seed = {points[at], points[at + 1], points[at + 2]};
    const double step = steps[(j / seeds) % 6] * static_cast<double>(j / seeds / 6 + 1);
    const int axis = j / seeds % 3;
    Triangle t = seed;
    for (Vec3* v : {&t.V0, &t.V1, &t.V2}) {
      (axis == 0 ? v->x : axis == 1 ? v->y : v->z) += step;
    }
    b[j] = t;
  }
  TriangleTable table{};
  table.triangles = b.data();
  table.count = kMinApartTriangles;
  TriangleColumns columns;
  place_in(work_memory(placed_bytes(place_columns, table.count)), place_columns, table.count,
           columns);
  fill_columns(table, columns, kMinApartPlanes);
  if (!columns.apart_tested) std::abort();
  Vec3 normal;
  double offset;
  triangle_plane(a.V0, a.V1, a.V2, normal, offset);
  const FarBounds far = far_bounds(a, normal);
  static int all[padded_columns(kMinApartTriangles + repeated_columns(kMinApartTriangles))],
      fewer[padded_columns(kMinApartTriangles + repeated_columns(kMinApartTriangles))];
  const SweepKernels* tables[kMaxKernelTables];
  const int kernel_tables = runnable_kernels(tables);
  for (int k = 0; k < kernel_tables; ++k) {
    const int n_all = tables[k]->first_rejection(normal, offset, nullptr, columns, all);
    const int n_fewer = tables[k]->first_rejection(normal, offset, &far, columns, fewer);
    if (!std::includes(all, all + n_all, fewer, fewer + n_fewer)) std::abort();
    std::vector<bool> kept(table.count, false);
    for (int i = 0; i < n_fewer; ++i) kept[fewer[i]] = true;
    for (int i = 0; i < n_all; ++i) {
      const Triangle& t = b[all[i]];
      if (kept[all[i]]) continue;
      int coplanar = 0;
      Vec3 p{}, q{};
      if (tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, t.V0, t.V1, t.V2, coplanar, p, q) == 1 &&
          coplanar == 0) {
        std::abort();  // a pair left out that gives a segment
      }
    }
  }
  return 0;
}
