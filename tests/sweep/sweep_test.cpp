#include "sweep/sweep.h"
#include "tests/support/far_pairs.h"
#include "tests/support/memory_file.h"
#include "tests/support/plain_sweep.h"
#include "tests/support/tables.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

OwnedTriangles g_file1, g_file2;
OwnedSegments g_owned_segments;
SegmentTable& g_segments = g_owned_segments.table;

// A lies in z = 0; the upright triangles below cross it along y = const.
const Triangle kA = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};

// Upright at y = 1, meeting z = 0 from (0, 1, 0) to exactly (length, 1, 0).
Triangle upright(double length) { return {{0, 1, -1}, {0, 1, 1}, {length, 1, 0}}; }

std::vector<Triangle> copies(const Triangle& t, int n) { return std::vector<Triangle>(n, t); }

// What the sweep told and how it ended (tables.h).
struct Swept {
  bool ok;
  std::string told;
};

Swept sweep(const std::vector<Triangle>& file1, const std::vector<Triangle>& file2) {
  g_file1.assign(file1);
  g_file2.assign(file2);
  g_owned_segments.clear();
  const std::string told = sweep_told(g_file1.table, g_file2.table, g_segments);
  return {told.find(" found, ") != std::string::npos, told};
}

std::string report(const std::string& dots, int found, int small) {
  return dots + " " + std::to_string(found) + " found, " + std::to_string(small) + " small";
}

TEST(Sweep, EmptyFileOneTestsNoPair) {
  const Swept s = sweep({}, {kA});
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.told, report("", 0, 0));
}

TEST(Sweep, OneDotPerFileOneTriangle) {
  EXPECT_EQ(sweep(copies(kA, 5), {}).told, report(".....", 0, 0));
  EXPECT_EQ(sweep({kA, upright(1), kA}, {upright(2)}).told, report("...", 2, 0));
}

struct LengthCase {
  std::string name;
  Triangle b;
  int found, small;
};

class ShortSegments : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ShortSegments, AreMeasuredInL1AndStrictly) {
  const LengthCase& c = GetParam();
  EXPECT_EQ(sweep({kA}, {c.b}).told, report(".", c.found, c.small));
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
  EXPECT_EQ(s.told, report("..", 2000, 0));
}

TEST(Sweep, OneMoreOverflowsRightAfterTheDots) {
  const Swept s = sweep(copies(kA, 3), copies(upright(1), 667));
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.told, ".. table full");
  EXPECT_EQ(g_segments.count, kMaxSegments);
}

TEST(Sweep, SmallSegmentWhenFullIsCountedNotAnOverflow) {
  std::vector<Triangle> file2 = copies(upright(1), 500);
  file2.push_back(upright(0.5 * kShortestSegment));
  const Swept s = sweep(copies(kA, 4), file2);
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.told, report("....", 2000, 4));
}

// A table that grows: doubled when full, by a grow that counts its calls.
std::vector<Segment> g_grown_places;
std::vector<int> g_grown_classes;
int g_grow_calls = 0;
int g_grow_limit = 1 << 30;

Growth grow_table(SegmentTable& table, void* context) {
  ++g_grow_calls;
  EXPECT_EQ(context, &g_grow_calls);
  if (2 * table.capacity > g_grow_limit) return Growth::kAtLimit;
  g_grown_places.resize(static_cast<size_t>(2 * table.capacity));
  g_grown_classes.resize(g_grown_places.size());
  table.segments = g_grown_places.data();
  table.direction_class = g_grown_classes.data();
  table.capacity *= 2;
  return Growth::kGrown;
}

SegmentTable growing_table(int capacity) {
  g_grown_places.assign(static_cast<size_t>(capacity), Segment{});
  g_grown_classes.assign(static_cast<size_t>(capacity), 0);
  g_grow_calls = 0;
  return SegmentTable{g_grown_places.data(), g_grown_classes.data(), 0, capacity, grow_table,
                      &g_grow_calls};
}

// Past the fixed capacity a growing table takes every segment, in the order found, doubling a
// few times rather than once a segment.
TEST(Sweep, AGrowingTableTakesEverySegmentInOrder) {
  g_file1.assign(copies(kA, 12));
  g_file2.assign(copies(upright(1), 700));
  SegmentTable table = growing_table(100);
  g_grow_limit = 1 << 30;
  EXPECT_EQ(sweep_told(g_file1.table, g_file2.table, table), report("............", 8400, 0));
  ASSERT_EQ(table.count, 8400);
  EXPECT_EQ(g_grow_calls, 7);  // 100 -> 12800
  int small = 0;
  const std::vector<Segment> expected = plain::sweep(g_file1.table, g_file2.table, small);
  ASSERT_EQ(expected.size(), 8400u);
  for (int i = 0; i < table.count; ++i) {
    ASSERT_EQ(table.segments[i].P, expected[i].P) << "slot " << i;
    ASSERT_EQ(table.segments[i].Q, expected[i].Q) << "slot " << i;
  }
}

TEST(Sweep, AGrowthRefusedIsAnOverflow) {
  g_file1.assign(copies(kA, 3));
  g_file2.assign(copies(upright(1), 700));
  SegmentTable table = growing_table(500);
  g_grow_limit = 1000;
  const std::string told = sweep_told(g_file1.table, g_file2.table, table);
  g_grow_limit = 1 << 30;
  EXPECT_EQ(told, ". table full");
  EXPECT_EQ(table.count, 1000);
  EXPECT_EQ(g_grow_calls, 2);
}

// A growth that finds no memory ends the sweep as the table's limit does, told apart.
TEST(Sweep, AGrowthWithoutMemoryIsToldApart) {
  g_file1.assign(copies(kA, 3));
  g_file2.assign(copies(upright(1), 700));
  SegmentTable table = growing_table(500);
  table.grow = [](SegmentTable&, void*) { return Growth::kNoMemory; };
  EXPECT_EQ(sweep_told(g_file1.table, g_file2.table, table), " no memory");
  EXPECT_EQ(table.count, 500);
}

// Every way the sweep runs here: each kernel table this machine runs, with the broad phase
// forced on, forced off, and where it pays.
std::vector<std::pair<std::string, SweepChoices>> every_way() {
  const SweepKernels* tables[kMaxKernelTables];
  const int n = runnable_kernels(tables);
  std::vector<std::pair<std::string, SweepChoices>> ways;
  for (int k = 0; k < n; ++k) {
    for (const auto& [name, broad] : {std::make_pair("where it pays", BroadPhase::kWherePays),
                                      std::make_pair("on", BroadPhase::kOn),
                                      std::make_pair("off", BroadPhase::kOff)}) {
      ways.emplace_back(std::string(tables[k]->name) + " kernels, broad phase " + name,
                        SweepChoices{broad, tables[k]});
    }
  }
  return ways;
}

// The sweep of file1 against file2, every way, gives what the plain loop gives: the segments bit
// for bit in order (or NaN in both: a NaN's sign is the order of a product's operands), one dot
// per triangle of file 1 in order, and the short segments counted as the loop counts them. The
// loop must find at least at_least segments, so that the case means something.
void expect_as_the_plain_loop(const std::vector<Triangle>& file1, const std::vector<Triangle>& file2,
                              size_t at_least) {
  g_file1.assign(file1);
  g_file2.assign(file2);
  int small = 0;
  const std::vector<Segment> expected = plain::sweep(g_file1.table, g_file2.table, small);
  ASSERT_GE(expected.size(), at_least);
  const auto same = [](const Vec3& a, const Vec3& b) {
    const auto one = [](double x, double y) { return x == y || (x != x && y != y); };
    return one(a.x, b.x) && one(a.y, b.y) && one(a.z, b.z);
  };
  for (const auto& [way, choices] : every_way()) {
    SCOPED_TRACE(way + ", " + std::to_string(file1.size()) + " x " + std::to_string(file2.size()));
    SegmentTable table = growing_table(kMaxSegments);
    const std::string told = sweep_told(g_file1.table, g_file2.table, table, choices);
    ASSERT_EQ(told, std::string(file1.size(), '.') + " " + std::to_string(expected.size()) +
                        " found, " + std::to_string(small) + " small");
    for (int i = 0; i < table.count; ++i) {
      ASSERT_TRUE(same(table.segments[i].P, expected[i].P) && same(table.segments[i].Q, expected[i].Q))
          << "slot " << i << ": " << table.segments[i].P << " " << table.segments[i].Q << ", plain "
          << expected[i].P << " " << expected[i].Q;
    }
  }
}

// Models larger than the fixed tables, in no order: the sweep finds what the plain loop finds.
TEST(Sweep, LargeModelsAsThePlainLoop) {
  std::mt19937 random(2718);
  std::uniform_real_distribution<double> coordinate(-5, 5), offset(-1, 1);
  auto cloud = [&](int n) {
    std::vector<Triangle> triangles;
    for (int i = 0; i < n; ++i) {
      const Vec3 at = {coordinate(random), coordinate(random), coordinate(random)};
      triangles.push_back({at, {at.x + offset(random), at.y + offset(random), at.z + offset(random)},
                           {at.x + offset(random), at.y + offset(random), at.z + offset(random)}});
    }
    return triangles;
  };
  expect_as_the_plain_loop(cloud(400), cloud(3000), 100);
}

// Rows of faces that share an orientation kBlock at a time, spread over spread on x and y and 1
// on z, upright (normal in the xy plane) or lying nearly flat; among them slivers, tiny faces,
// coordinates that are NaN and infinite: what breaks a filter of boxes.
std::vector<Triangle> mixed_faces(std::mt19937& random, int n, double spread, bool upright) {
  std::uniform_real_distribution<double> unit(-1, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  std::vector<Triangle> triangles;
  Vec3 at{}, along{}, up{};
  for (int i = 0; i < n; ++i) {
    if (i % kBlock == 0) {
      at = Vec3{unit(random) * spread, unit(random) * spread, unit(random) * 0.5};
      const double turn = static_cast<double>(random() % 8) * 0.7853981633974483;
      along = Vec3{std::cos(turn), std::sin(turn), 0};
      up = upright ? Vec3{0, 0, 1} : Vec3{-along.y, along.x, 1e-9 * unit(random)};
    }
    auto on = [&](double u, double v) {
      return Vec3{at.x + along.x * u + up.x * v, at.y + along.y * u + up.y * v, at.z + along.z * u + up.z * v};
    };
    const double u = unit(random) * 4, v = unit(random);
    Triangle t = {on(u, -1), on(u + 2, 1), on(u + unit(random), v)};
    switch (random() % 16) {
      case 0: t.V2 = on(u + 1, 1e-9 * unit(random)), t.V1 = on(u + 2, 0); break;  // a sliver
      case 1: t = {on(u, 1e-7 * v), on(u + 1e-4, 1e-7), on(u, 1e-4)}; break;     // tiny
      case 2: if (random() % 8 == 0) t.V1.x = nan; break;
      case 3: if (random() % 8 == 0) t.V2.y = random() % 2 ? infinity : -infinity; break;
      default: break;
    }
    triangles.push_back(t);
  }
  return triangles;
}

// Models whose pairs the rejection of blocks apart leaves out by the million: rows of faces far
// along x and y crossing horizontal and tilted faces near the origin, with pairs apart on an axis
// whose tolerance still reaches across (which a filter of boxes loses). Either way round: the
// sweep finds what the plain loop finds.
TEST(Sweep, ModelsThatBreakBoxFiltersAsThePlainLoop) {
  std::mt19937 random(31415);
  // Both large enough for the sweep to take the broad phase where it pays, either way round.
  std::vector<Triangle> near = mixed_faces(random, kMinApartTriangles, 40, false),
                        far = mixed_faces(random, 5000, 300, true);
  for (int k = 0; k < 48; ++k) {
    const auto [a, b] = far_reaching_pair(0.5 + k * 1.5, k * 0.75 - 9, k % 3);
    near.insert(near.begin() + k * 8, a);
    far.insert(far.begin() + k * 60, b);
  }
  expect_as_the_plain_loop(near, far, 100);
  expect_as_the_plain_loop(far, near, 100);
}

// Parts lying flat on one another: many faces flat at a few heights (which the broad phase
// orders in layers of their own), faces of the other model flat at the same heights (in their
// plane) and just off them, upright faces through them and tilted ones: the sweep finds what the
// plain loop finds.
TEST(Sweep, FacesFlatAtSharedHeightsAsThePlainLoop) {
  std::mt19937 random(16180);
  std::uniform_real_distribution<double> coordinate(-8, 8), size(0.5, 2);
  const double heights[] = {0.0, 1.0, 2.5, 1e-7};
  auto flat = [&](double z) {
    const Vec3 at{coordinate(random), coordinate(random), z};
    return Triangle{at, {at.x + size(random), at.y, z}, {at.x, at.y + size(random), z}};
  };
  auto upright = [&]() {
    const Vec3 at{coordinate(random), coordinate(random), -1};
    return Triangle{at, {at.x + size(random), at.y + size(random), -1}, {at.x, at.y, 4}};
  };
  auto tilted = [&]() {
    const Vec3 at{coordinate(random), coordinate(random), coordinate(random) / 4};
    return Triangle{at, {at.x + size(random), at.y, at.z + 0.3}, {at.x, at.y + size(random), at.z - 0.2}};
  };
  std::vector<Triangle> file1, file2;
  for (int i = 0; i < 2600; ++i) file2.push_back(i % 13 == 0 ? tilted() : flat(heights[i % 3]));
  for (int i = 0; i < 300; ++i) file2.push_back(upright());
  for (int i = 0; i < 1100; ++i) {
    file1.push_back(i % 3 == 0   ? upright()
                    : i % 3 == 1 ? flat(heights[i % 4])
                    : i % 2 == 0 ? tilted()
                                 : flat(heights[i % 3] + 2e-7));
  }
  expect_as_the_plain_loop(file1, file2, 100);
}

// Each stored segment is told with the pair that gave it, in the order stored: the pairs of the
// plain loop, every way the sweep runs.
TEST(Sweep, TellsThePairOfEachSegment) {
  std::mt19937 random(5);
  std::vector<Triangle> file1 = mixed_faces(random, 300, 6, false);
  const std::vector<Triangle> file2 = mixed_faces(random, 2500, 6, true);
  g_file1.assign(file1);
  g_file2.assign(file2);
  std::vector<std::pair<int, int>> expected;
  for (int i = 0; i < g_file1.table.count; ++i) {
    const Triangle& a = g_file1.table.triangles[i];
    for (int j = 0; j < g_file2.table.count; ++j) {
      const Triangle& b = g_file2.table.triangles[j];
      int flag = 0;
      Vec3 p, q;
      if (tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, flag, p, q) &&
          flag == 0 && !(l1_distance(p, q) < kShortestSegment))
        expected.emplace_back(i, j);
    }
  }
  ASSERT_GT(expected.size(), 50u);
  for (auto [way, choices] : every_way()) {
    SCOPED_TRACE(way);
    struct Told {
      std::vector<std::pair<int, int>> pairs;
      std::vector<Segment> segments;
    } told;
    choices.context = &told;
    choices.segment_found = [](void* context, int i, int j, const Segment& s) {
      static_cast<Told*>(context)->pairs.emplace_back(i, j);
      static_cast<Told*>(context)->segments.push_back(s);
    };
    SegmentTable table = growing_table(kMaxSegments);
    sweep_told(g_file1.table, g_file2.table, table, choices);
    EXPECT_EQ(told.pairs, expected);
    ASSERT_EQ(told.segments.size(), static_cast<size_t>(table.count));
    // The very segment stored, bit for bit (NaN where the table has NaN).
    for (int k = 0; k < table.count; ++k) {
      EXPECT_EQ(std::memcmp(&told.segments[k], &table.segments[k], sizeof(Segment)), 0) << "slot " << k;
    }
  }
}

// The broad phase forced on where it would not pay: tables of one block, of one node of the tree
// and a block more, of several levels, ragged at their ends.
TEST(Sweep, TheBroadPhaseOnSmallTablesAsThePlainLoop) {
  std::mt19937 random(161803);
  const struct {
    int n1, n2;
    double spread;
  } cases[] = {{1, 1, 1}, {7, 16, 2}, {30, kBlock * kTreeFan + 1, 4}, {200, 700, 8}, {64, 1500, 30}};
  for (const auto& c : cases) {
    std::vector<Triangle> file1 = mixed_faces(random, c.n1, c.spread, false);
    const std::vector<Triangle> file2 = mixed_faces(random, c.n2, c.spread, true);
    // One pair at least that cuts through: a flat face across the first upright one.
    const Triangle& b = file2[0];
    const Vec3 middle = {(b.V0.x + b.V1.x) / 2, (b.V0.y + b.V1.y) / 2, (b.V0.z + b.V1.z) / 2};
    file1[0] = {{middle.x - 9, middle.y - 9, middle.z}, {middle.x + 9, middle.y - 9, middle.z},
                {middle.x, middle.y + 9, middle.z}};
    expect_as_the_plain_loop(file1, file2, 1);
  }
}

// A run on the fixed tables takes no memory beyond the static block, and its console line names
// the shortest segment as "%g" prints it.
TEST(Sweep, TheFixedTablesWorkInTheStaticBlock) {
  EXPECT_LE(sweep_work_bytes(kMaxTriangles), kWorkBytes);
  EXPECT_EQ(work_memory(sweep_work_bytes(kMaxTriangles)), work_memory(0));
  EXPECT_NE(work_memory(kWorkBytes + 1), work_memory(0));
  char text[32];
  std::snprintf(text, sizeof text, "%g", kShortestSegment);
  EXPECT_STREQ(text, kShortestSegmentText);
}

}  // namespace
}  // namespace tricrux
