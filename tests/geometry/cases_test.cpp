// Named cases of the pair test and the coplanar test, each a row: what a reader of the code would
// check by hand. The exactness tables cover the bits; these say what the paths mean.
#include "geometry/geometry.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tricrux {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const Vec3 kUnwritten = {-99.0, -99.0, -99.0};
constexpr int kFlagUnwritten = 7;


struct Triple {
  Vec3 v0, v1, v2;
};

// Triangle A of most cases: normal (0, 0, 16), so B's plane values are 16 * z.
const Triple kA = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

struct PairCase {
  std::string name;
  Triple a, b;
  int result;
  int flag;     // kFlagUnwritten: the path must not write it
  bool segment; // whether seg_p, seg_q are written
  Vec3 p, q;
};

const PairCase kPairCases[] = {
    {"crossing", kA, {{1, 1, -1}, {1, 1, 1}, {3, 1, 0}}, 1, 0, true, {1, 1, 0}, {3, 1, 0}},
    {"crossing, B reversed", kA, {{3, 1, 0}, {1, 1, 1}, {1, 1, -1}}, 1, 0, true, {1, 1, 0},
     {3, 1, 0}},
    {"through the interior", kA, {{1, 1, -1}, {1, 1, 1}, {1, 3, 0}}, 1, 0, true, {1, 1, 0},
     {1, 3, 0}},
    {"touching in a face point", kA, {{1, 1, 0}, {1, 2, 2}, {2, 1, 2}}, 1, 0, true, {1, 1, 0},
     {1, 1, 0}},
    {"touching in an edge point", kA, {{2, 0, 0}, {1, 2, 2}, {2, 1, 2}}, 1, 0, true, {2, 0, 0},
     {2, 0, 0}},
    {"touching in a vertex", kA, {{0, 0, 0}, {1, 2, 2}, {2, 1, 2}}, 1, 0, true, {0, 0, 0},
     {0, 0, 0}},
    {"shared edge at an angle", kA, {{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}, 1, 0, true, {0, 0, 0},
     {4, 0, 0}},
    {"intervals meet in one value", kA, {{2, 2, -1}, {2, 2, 1}, {4, 2, 0}}, 1, 0, true,
     {2, 2, 0}, {2, 2, 0}},
    {"both planes crossed, intervals apart", kA, {{3, 3, -1}, {3, 3, 1}, {5, 3, 0}}, 0, 0, false,
     {}, {}},
    {"B above A's plane", kA, {{1, 1, 1}, {2, 1, 1}, {1, 2, 3}}, 0, kFlagUnwritten, false, {}, {}},
    {"A on one side of B's plane", kA, {{9, 0, -1}, {9, 0, 1}, {9, 1, 0}}, 0, kFlagUnwritten,
     false, {}, {}},
    {"coplanar overlap", kA, {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, 1, 1, false, {}, {}},
    {"coplanar shared edge", kA, {{0, 0, 0}, {4, 0, 0}, {0, -4, 0}}, 1, 1, false, {}, {}},
    {"coplanar identical, rotated", kA, {{4, 0, 0}, {0, 4, 0}, {0, 0, 0}}, 1, 1, false, {}, {}},
    {"coplanar apart", kA, {{10, 10, 0}, {11, 10, 0}, {10, 11, 0}}, 0, 1, false, {}, {}},
    // The tolerance is strict and applies to unnormalised plane values.
    {"unit normal, z = 1e-6 stays", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0.2, 0.2, 1e-6}, {0.3, 0.2, 1e-6}, {0.2, 0.3, 1e-6}}, 0, kFlagUnwritten, false, {}, {}},
    {"unit normal, z = 9.99e-7 snaps", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
     {{0.2, 0.2, 9.99e-7}, {0.3, 0.2, 9.99e-7}, {0.2, 0.3, 9.99e-7}}, 1, 1, false, {}, {}},
    {"normal 16, z = 1e-7 stays", kA, {{0.2, 0.2, 1e-7}, {0.3, 0.2, 1e-7}, {0.2, 0.3, 1e-7}}, 0,
     kFlagUnwritten, false, {}, {}},
    {"normal 16, z = 5e-8 snaps", kA, {{0.2, 0.2, 5e-8}, {0.3, 0.2, 5e-8}, {0.2, 0.3, 5e-8}}, 1,
     1, false, {}, {}},
    // Degenerate B (zero normal): A's plane values all snap, so it is a coplanar pair, never a
    // segment; wholly above A it is rejected first.
    {"degenerate B crossing A", kA, {{1, 1, -1}, {1, 1, -1}, {1, 1, 1}}, 1, 1, false, {}, {}},
    {"degenerate B crossing outside A", kA, {{9, 9, -1}, {9, 9, -1}, {9, 9, 1}}, 0, 1, false, {},
     {}},
    {"degenerate B above A", kA, {{1, 1, 1}, {1, 1, 1}, {1, 1, 2}}, 0, kFlagUnwritten, false, {},
     {}},
    // Degenerate A (zero normal): B's plane values are all 0, the first rejection cannot fire.
    {"degenerate A beside B's plane", {{0, 0, 1}, {0, 0, 1}, {1, 0, 1}}, kA, 0, kFlagUnwritten,
     false, {}, {}},
    {"degenerate A in B's plane, outside B", {{9, 9, 0}, {9, 9, 0}, {10, 9, 0}}, kA, 0, 1, false,
     {}, {}},
    {"degenerate A crossing B: B has no interval", {{1, 1, -1}, {1, 1, -1}, {1, 1, 1}}, kA, 0, 0,
     false, {}, {}},
    // NaN never rejects and never wins the axis choice.
    {"NaN in B passes both rejections", kA, {{1, 1, -1}, {1, 1, 1}, {kNaN, 1, 0}}, 1, 0, true,
     {1, 1, 0}, {kNaN, kNaN, kNaN}},
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class PairCases : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairCases, PathWritesExactlyItsOutputs) {
  const PairCase& c = GetParam();
  int flag = kFlagUnwritten;
  Vec3 p = kUnwritten, q = kUnwritten;
  const int result =
      tri_tri_intersect_with_isectline(c.a.v0, c.a.v1, c.a.v2, c.b.v0, c.b.v1, c.b.v2, flag, p, q);
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(flag, c.flag);
  if (!c.segment) {
    EXPECT_EQ(p, kUnwritten);
    EXPECT_EQ(q, kUnwritten);
    return;
  }
  EXPECT_EQ(p, c.p);
  // A NaN coordinate compares unequal to itself: check the rest and that NaN came through.
  if (std::isnan(c.q.x)) {
    EXPECT_TRUE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z)) << q;
  } else {
    EXPECT_EQ(q, c.q);
  }
}

INSTANTIATE_TEST_SUITE_P(Geometry, PairCases, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           return test_name(info.param.name);
                         });

TEST(PairTest, SegmentRunsTowardsIncreasingCoordinateAlongTheAxis) {
  // Line along x; B listed so that its interval arrives reversed.
  int flag = kFlagUnwritten;
  Vec3 p = kUnwritten, q = kUnwritten;
  ASSERT_EQ(tri_tri_intersect_with_isectline(kA.v0, kA.v1, kA.v2, {3, 1, 0}, {1, 1, 1},
                                             {1, 1, -1}, flag, p, q),
            1);
  EXPECT_LE(p.x, q.x);
}

struct CoplanarCase {
  std::string name;
  Vec3 normal;
  Triple p, q;
  int result;
};

const Vec3 kZ = {0, 0, 1};
const Triple kUnit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const Triple kBig = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};

const CoplanarCase kCoplanarCases[] = {
    {"identical", kZ, kUnit, kUnit, 1},
    {"identical, reversed", kZ, kUnit, {{0, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 1},
    {"one common vertex", kZ, kUnit, {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, 1},
    {"vertex on an edge", kZ, kBig, {{1, 0, 0}, {2, -1, 0}, {0, -1, 0}}, 1},
    {"collinear overlapping edges", kZ, kBig, {{1, 0, 0}, {3, 0, 0}, {2, -1, 0}}, 1},
    {"first inside second", kZ, {{0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.2, 0.4, 0}}, kBig, 1},
    {"second inside first", kZ, kBig, {{0.2, 0.2, 0}, {0.4, 0.2, 0}, {0.2, 0.4, 0}}, 1},
    {"inside, other winding", kZ, {{0.2, 0.2, 0}, {0.2, 0.4, 0}, {0.4, 0.2, 0}},
     {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}}, 1},
    {"disjoint", kZ, kUnit, {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}, 0},
    {"point strictly inside", kZ, {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}}, kBig, 1},
    {"point on an edge is not inside", kZ, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, kBig, 0},
    {"second collapsed inside first", kZ, kBig,
     {{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}}, 1},
    {"collinear first crossing an edge", kZ, {{-1, 0.5, 0}, {0, 0.5, 0}, {1, 0.5, 0}}, kBig, 1},
    {"collinear first inside", kZ, {{0.1, 0.1, 0}, {0.2, 0.2, 0}, {0.3, 0.3, 0}}, kBig, 1},
    // The zero normal keeps x and z: triangles of constant z collapse onto a line.
    {"zero normal, identical", {0, 0, 0}, kUnit, kUnit, 0},
    // Tied normal components: (1,1,0) keeps x and z, so triangles in x + y = 0 stay triangles.
    {"tie (1,1,0) keeps x and z", {1, 1, 0}, {{0.2, -0.2, 0.2}, {0.4, -0.4, 0.2}, {0.2, -0.2, 0.4}},
     {{0, 0, 0}, {2, -2, 0}, {0, 0, 2}}, 1},
    {"tie (1,0,1) keeps x and y", {1, 0, 1}, {{0.2, 0.2, -0.2}, {0.4, 0.2, -0.4}, {0.2, 0.4, -0.2}},
     {{0, 0, 0}, {2, 0, -2}, {0, 2, 0}}, 1},
    {"tie (0,1,1) keeps x and z", {0, 1, 1}, {{0.2, 0.2, -0.2}, {0.4, 0.2, -0.2}, {0.2, 0.4, -0.4}},
     {{0, 0, 0}, {2, 0, 0}, {0, 2, -2}}, 1},
    // NaN: in a kept coordinate it spoils the tests it enters; in the dropped one it is ignored.
    {"NaN in a kept coordinate", kZ, {{0.2, 0.2, 0}, {0.4, 0.2, 0}, {kNaN, 0.4, 0}}, kBig, 1},
    {"NaN in every test", kZ, {{kNaN, 0.2, 0}, {kNaN, 0.2, 0}, {kNaN, 0.4, 0}}, kBig, 0},
    {"NaN in the dropped coordinate", kZ, {{0.2, 0.2, kNaN}, {0.4, 0.2, kNaN}, {0.2, 0.4, kNaN}},
     kBig, 1},
};

void PrintTo(const CoplanarCase& c, std::ostream* os) { *os << c.name; }

class CoplanarCases : public ::testing::TestWithParam<CoplanarCase> {};

TEST_P(CoplanarCases, Result) {
  const CoplanarCase& c = GetParam();
  EXPECT_EQ(coplanar_tri_tri(c.normal, c.p.v0, c.p.v1, c.p.v2, c.q.v0, c.q.v1, c.q.v2), c.result);
}

INSTANTIATE_TEST_SUITE_P(Geometry, CoplanarCases, ::testing::ValuesIn(kCoplanarCases),
                         [](const ::testing::TestParamInfo<CoplanarCase>& info) {
                           return test_name(info.param.name);
                         });

}  // namespace
}  // namespace tricrux
