#include "sweep/sweep.h"
#include "tests/support/memory_file.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tricrux {
namespace {

TriangleTable g_file1, g_file2;
SegmentTable g_segments;

// A lies in z = 0; the upright triangles below cross it along y = const.
const Triangle kA = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

// Upright at y = 1, meeting z = 0 from (0, 1, 0) to exactly (length, 1, 0).
Triangle upright(double length) { return {{0, 1, -1}, {0, 1, 1}, {length, 1, 0}}; }

void fill(TriangleTable& table, const std::vector<Triangle>& triangles) {
  table = TriangleTable{};
  for (const Triangle& t : triangles) table.triangles[table.count++] = t;
}

std::vector<Triangle> copies(const Triangle& t, int n) { return std::vector<Triangle>(n, t); }

struct Swept {
  bool ok;
  std::string console;
};

Swept sweep(const std::vector<Triangle>& file1, const std::vector<Triangle>& file2) {
  fill(g_file1, file1);
  fill(g_file2, file2);
  g_segments = SegmentTable{};
  bool ok = false;
  const std::string console =
      console_of([&] { ok = sweep_intersections(g_file1, g_file2, g_segments); });
  return {ok, console};
}

std::string report(const std::string& dots, int found, int small) {
  return "Computing intersections\n" + dots + "\n" + std::to_string(found) +
         " triangle intersections found\n" + std::to_string(small) +
         " small line(s) < 0.001 ignored\n";
}

TEST(Sweep, EmptyFileOneTestsNoPair) {
  const Swept s = sweep({}, {kA});
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.console, report("", 0, 0));
}

TEST(Sweep, OneDotPerFileOneTriangle) {
  EXPECT_EQ(sweep(copies(kA, 5), {}).console, report(".....", 0, 0));
  EXPECT_EQ(sweep({kA, upright(1), kA}, {upright(2)}).console, report("...", 2, 0));
}

struct LengthCase {
  std::string name;
  Triangle b;
  int found, small;
};

class ShortSegments : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ShortSegments, AreMeasuredInL1AndStrictly) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(sweep({kA}, {c.b}).console, report(".", c.found, c.small));
}

INSTANTIATE_TEST_SUITE_P(
    Sweep, ShortSegments,
    ::testing::Values(
        LengthCase{"nine_tenths", upright(0.9 * kShortestSegment), 0, 1},
        LengthCase{"exactly_the_limit", upright(kShortestSegment), 1, 0},
        // 0.6 of the limit in x and in y: Euclidean 0.85 of it, L1 1.2 of it.
        LengthCase{"euclidean_short_l1_long",
                   {{0, 1, -1}, {0, 1, 1}, {0.6 * kShortestSegment, 1 + 0.6 * kShortestSegment, 0}},
                   1, 0},
        LengthCase{"touching_point", {{1, 1, 0}, {1, 2, 2}, {2, 1, 2}}, 0, 1},
        LengthCase{"coplanar_overlap", {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, 0, 0}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; });

TEST(Sweep, SegmentsInDiscoveryOrder) {
  const Triangle a0 = kA;
  const Triangle a1 = {{10, 0, 0}, {14, 0, 0}, {10, 4, 0}};
  const Triangle b0 = {{-1, 1, -1}, {30, 1, -1}, {-1, 1, 3}};
  const Triangle b1 = {{-1, 2, -1}, {30, 2, -1}, {-1, 2, 3}};
  ASSERT_TRUE(sweep({a0, a1}, {b0, b1}).ok);
  ASSERT_EQ(g_segments.count, 4);
  const Segment expected[4] = {{{0, 1, 0}, {3, 1, 0}},
                               {{0, 2, 0}, {2, 2, 0}},
                               {{10, 1, 0}, {13, 1, 0}},
                               {{10, 2, 0}, {12, 2, 0}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_segments.segments[i].P, expected[i].P) << "slot " << i;
    EXPECT_EQ(g_segments.segments[i].Q, expected[i].Q) << "slot " << i;
  }
}

TEST(Sweep, ExactlyTheCapacityIsNoFailure) {
  const Swept s = sweep(copies(kA, 2), copies(upright(1), 1000));
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(g_segments.count, kMaxSegments);
  EXPECT_EQ(s.console, report("..", 2000, 0));
}

TEST(Sweep, OneMoreOverflowsRightAfterTheDots) {
  const Swept s = sweep(copies(kA, 3), copies(upright(1), 667));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.console, "Computing intersections\n..Too many intersection lines found\n");
  EXPECT_EQ(g_segments.count, kMaxSegments);
}

TEST(Sweep, SmallSegmentWhenFullIsCountedNotAnOverflow) {
  std::vector<Triangle> file2 = copies(upright(1), 500);
  file2.push_back(upright(0.5 * kShortestSegment));
  const Swept s = sweep(copies(kA, 4), file2);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.console, report("....", 2000, 4));
}

}  // namespace
}  // namespace tricrux
