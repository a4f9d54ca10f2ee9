// The block filter must reject exactly the pairs that the pair test's first rejection rejects,
// lane for lane, on values chosen to sit on the tolerance, on zero, and on NaN and infinity.
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tricrux {
namespace {

TriangleTable g_table;
TriangleColumns g_columns;

// A small deterministic generator: the same cases on every machine.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  double pick() {
    static const double kSpecial[] = {0.0, -0.0, 1e-6, -1e-6, 9.999999e-7, 1.0000001e-6, 1.0,
                                      -1.0, 0.5, 1e300, -1e300,
                                      std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(), 1e-7, 3.0};
    const std::uint64_t r = next();
    if (r % 4 == 0) return kSpecial[(r >> 8) % (sizeof kSpecial / sizeof kSpecial[0])];
    return (static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5) * 8.0;  // [-4, 4)
  }
  Vec3 point() { return Vec3{pick(), pick(), pick()}; }
};

TEST(PlaneFilter, RejectsExactlyWhatThePairTestRejects) {
  Random random{0x9e3779b97f4a7c15ULL};
  for (int round = 0; round < 200; ++round) {
    // Near-coplanar B triangles are the interesting ones: lift A's plane by tiny amounts.
    const Triangle a = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Triangle a_random = {random.point(), random.point(), random.point()};
    const Triangle& tri_a = round % 2 ? a : a_random;
    g_table = TriangleTable{};
    g_table.count = 1 + static_cast<int>(random.next() % kMaxTriangles);  // odd sizes too
    for (int j = 0; j < g_table.count; ++j) {
      g_table.triangles[j] = {random.point(), random.point(), random.point()};
      if (round % 2) {
        g_table.triangles[j].V0.z = random.pick() * 1e-6;
        g_table.triangles[j].V1.z = random.pick() * 1e-6;
      }
    }
    fill_columns(g_table, g_columns);
    Vec3 normal;
    double offset;
    triangle_plane(tri_a.V0, tri_a.V1, tri_a.V2, normal, offset);
    int survivors[kMaxTriangles];
    const int n = plane_a_survivors(normal, offset, g_columns, survivors);

    std::vector<int> expected;
    for (int j = 0; j < g_table.count; ++j) {
      const Triangle& b = g_table.triangles[j];
      if (!strictly_one_side(plane_values(normal, offset, b.V0, b.V1, b.V2))) expected.push_back(j);
    }
    ASSERT_EQ(std::vector<int>(survivors, survivors + n), expected) << "round " << round;
  }
}

TEST(PlaneFilter, RejectedPairsGiveZeroAndWriteNothing) {
  // The contract the sweep relies on, checked against the pair test itself.
  Random random{12345};
  for (int round = 0; round < 50; ++round) {
    g_table = TriangleTable{};
    g_table.count = 97;
    for (int j = 0; j < g_table.count; ++j)
      g_table.triangles[j] = {random.point(), random.point(), random.point()};
    fill_columns(g_table, g_columns);
    const Triangle a = {random.point(), random.point(), random.point()};
    Vec3 normal;
    double offset;
    triangle_plane(a.V0, a.V1, a.V2, normal, offset);
    int survivors[kMaxTriangles];
    const int n = plane_a_survivors(normal, offset, g_columns, survivors);
    std::vector<bool> kept(g_table.count, false);
    for (int k = 0; k < n; ++k) kept[survivors[k]] = true;
    for (int j = 0; j < g_table.count; ++j) {
      if (kept[j]) continue;
      const Triangle& b = g_table.triangles[j];
      int flag = 7;
      Vec3 p = {5, 5, 5}, q = {5, 5, 5};
      EXPECT_EQ(tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, flag, p, q), 0);
      EXPECT_EQ(flag, 7);
      EXPECT_EQ(p.x, 5);
    }
  }
}

TEST(PlaneFilter, EmptyTableHasNoSurvivors) {
  g_table = TriangleTable{};
  fill_columns(g_table, g_columns);
  int survivors[kMaxTriangles];
  EXPECT_EQ(plane_a_survivors(Vec3{0, 0, 0}, 0.0, g_columns, survivors), 0);
}

}  // namespace
}  // namespace tricrux
