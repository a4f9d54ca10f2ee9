// Every kernel table this machine runs against the scalar pair test: each rejection keeps exactly
// the pairs the pair test keeps, on values chosen to sit on the tolerance, on zero, NaN and infinity.
#include "sweep/sweep.h"
#include "tests/support/far_pairs.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tricrux {
namespace {

// Larger than the fixed table, so that the columns of a flattened model are tested too.
constexpr int kLargest = 4096;
// The first rejection writes columns, repeated ones among them, before it maps them to the table.
constexpr int kSurvivorPlaces = padded_columns(kLargest + repeated_columns(kLargest));
OwnedTriangles g_owned(kLargest);
TriangleTable& g_table = g_owned.table;
TriangleColumns g_columns;

// An empty table of count triangles (all zero) to be filled in.
void reset_table(int count) {
  std::fill(g_owned.places.begin(), g_owned.places.end(), Triangle{});
  g_table.count = count;
}

// The columns of g_table, placed in the work memory as the sweep places them.
void fill_columns_here(int planes = kMinSplitPlanes) {
  place_in(work_memory(placed_bytes(place_columns, g_table.count)), place_columns, g_table.count,
           g_columns);
  fill_columns(g_table, g_columns, planes);
}

// A small deterministic generator: the same cases on every machine.
struct Random {
  std::uint64_t state;
  bool finite_only = false;  // no infinity, NaN or 1e300 among the special values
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
    if (r % 4 == 0) {
      const double special = kSpecial[(r >> 8) % (sizeof kSpecial / sizeof kSpecial[0])];
      return finite_only && !(std::fabs(special) < 1e300) ? 1e-6 : special;
    }
    return (static_cast<double>(r >> 11) / 9007199254740992.0 - 0.5) * 8.0;  // [-4, 4)
  }
  Vec3 point() { return Vec3{pick(), pick(), pick()}; }
};

// Whether B lies within the tolerance of A's plane: all three values snapped to 0.
bool in_plane(const PlaneValues& v) { return v.d0 == 0.0 && v.d1 == 0.0 && v.d2 == 0.0; }

// The survivors the scalar first rejection leaves, in increasing order.
std::vector<int> scalar_survivors(const Vec3& normal, double offset) {
  std::vector<int> expected;
  for (int j = 0; j < g_table.count; ++j) {
    const Triangle& b = g_table.triangles[j];
    if (!strictly_one_side(plane_values(normal, offset, b.V0, b.V1, b.V2))) expected.push_back(j);
  }
  return expected;
}

// Every kernel table that this machine runs.
std::vector<const SweepKernels*> kernels_here() {
  const SweepKernels* tables[kMaxKernelTables];
  const int n = runnable_kernels(tables);
  return std::vector<const SweepKernels*>(tables, tables + n);
}

// Compares the survivors of every kernel table here, on the columns as filled, with the scalar
// rejection's; where names the case in a failure.
void expect_kernels_agree(const Vec3& normal, double offset, const std::string& where) {
  static int survivors[kSurvivorPlaces];
  for (const SweepKernels* kernels : kernels_here()) {
    const int n = kernels->first_rejection(normal, offset, nullptr, g_columns, survivors);
    ASSERT_EQ(std::vector<int>(survivors, survivors + n), scalar_survivors(normal, offset))
        << "kernels " << kernels->name << " " << where;
  }
}

// Fills the columns from g_table and compares the survivors of kernels with the scalar rejection's.
// The tables are laid out block by block in table order, and flat blocks keep that order.
void expect_kernels_match(const SweepKernels* kernels, const Vec3& normal, double offset,
                          int round) {
  fill_columns_here();
  ASSERT_TRUE(g_columns.in_table_order) << "round " << round << ": the blocks are not as laid out";
  static int survivors[kSurvivorPlaces];
  const int n = kernels->first_rejection(normal, offset, nullptr, g_columns, survivors);
  ASSERT_EQ(std::vector<int>(survivors, survivors + n), scalar_survivors(normal, offset))
      << "kernels " << kernels->name << " round " << round;
}

TEST(Kernels, EveryTableThatRunsHereIsTested) {
  std::printf("kernel tables run here: %zu\n", kernels_here().size());
  EXPECT_GE(kernels_here().size(), 1u);
}

// Blocks of triangles clustered near points at chosen distances from A's plane (far, near, on the
// tolerance), with large coordinates and large normals, so that the box test of whole blocks is
// taken and refused on the very edge of its bound.
TEST(Kernels, BlockSkipLeavesEverySurvivor) {
  Random random{0x243f6a8885a308d3ULL};
  random.finite_only = true;
  for (const SweepKernels* kernels : kernels_here()) {
    for (int round = 0; round < 400; ++round) {
      const double scale = round % 3 == 0 ? 1.0 : round % 3 == 1 ? 1e4 : 1e7;
      const Vec3 origin = {random.pick() * scale, random.pick() * scale, random.pick() * scale};
      const Triangle a = {origin, Vec3{origin.x + scale, origin.y, origin.z + random.pick()},
                          Vec3{origin.x, origin.y + scale, origin.z + random.pick()}};
      Vec3 normal;
      double offset;
      triangle_plane(a.V0, a.V1, a.V2, normal, offset);
      reset_table(kMaxTriangles - static_cast<int>(random.next() % 40));
      for (int block = 0; block * kBlock < g_table.count; ++block) {
        // Where the block sits above (or below) A's plane along z, in units of the tolerance's
        // distance: far away, a little off, or just about on it.
        const double kinds[] = {1e3, 10, 2, 1.0000001, 1, 0.9999999, 0, -1, -2, -1e3};
        const double lift = kinds[random.next() % 10] * kPlaneTolerance /
                            (normal.z != 0 ? std::fabs(normal.z) : 1.0);
        const double spread = (random.next() % 4) * 1e-9 * scale;
        for (int j = block * kBlock; j < g_table.count && j < (block + 1) * kBlock; ++j) {
          Vec3 p[3];
          for (Vec3& v : p) {
            v = Vec3{origin.x + random.pick() * scale, origin.y + random.pick() * scale, 0};
            // On A's plane, then lifted; a little spread across the block.
            v.z = -((normal.x * v.x + normal.y * v.y) + offset) / normal.z + lift +
                  random.pick() * spread;
          }
          g_table.triangles[j] = {p[0], p[1], p[2]};
        }
      }
      ASSERT_NO_FATAL_FAILURE(expect_kernels_match(kernels, normal, offset, round));
    }
  }
}

// Near the bound's edge: unit-size normals, coordinates near 10^9 whose sums round at about
// 10^-7, and plane values within a few percent of the tolerance.
TEST(Kernels, BlockSkipHoldsWhereRoundingMeetsTheTolerance) {
  Random random{0x13198a2e03707344ULL};
  for (const SweepKernels* kernels : kernels_here()) {
    for (int round = 0; round < 300; ++round) {
      const Vec3 normal = {1.0 + random.pick() * 1e-3, 1.0 + random.pick() * 1e-3, 1.0};
      const double offset = 0.0;
      reset_table(kMaxTriangles);
      for (int j = 0; j < g_table.count; ++j) {
        Vec3 p[3];
        for (Vec3& v : p) {
          v.x = 1e9 + random.pick() * 10;
          v.y = -1e9 * normal.x / normal.y + random.pick() * 10;
          const double target = kPlaneTolerance * (1.0 + random.pick() * 0.05);
          v.z = target - (normal.x * v.x + normal.y * v.y);  // rounded: the value lands near target
        }
        g_table.triangles[j] = {p[0], p[1], p[2]};
      }
      ASSERT_NO_FATAL_FAILURE(expect_kernels_match(kernels, normal, offset, round));
    }
  }
}

// Small triangles strewn through a cube in no order, so that the columns take the order split in
// space where enough planes are tested; the survivors must still come in table order, for
// planes through the cloud at any angle and for the planes of the table's own triangles.
TEST(Kernels, SurvivorsComeInTableOrderWhenTheColumnsAreSplitInSpace) {
  Random random{0xb7e151628aed2a6bULL};
  int split = 0;
  for (int round = 0; round < 100; ++round) {
    // Every tenth table is larger than the fixed one: its keys keep more bits for the index.
    reset_table((round % 10 == 9 ? kLargest : kMaxTriangles) - static_cast<int>(random.next() % 300));
    for (int j = 0; j < g_table.count; ++j) {
      const Vec3 at = {(static_cast<double>(random.next() % 2000) - 1000) / 10,
                       (static_cast<double>(random.next() % 2000) - 1000) / 10,
                       (static_cast<double>(random.next() % 2000) - 1000) / 10};
      auto near = [&](double size) {
        return Vec3{at.x + (random.next() % 100) * size, at.y + (random.next() % 100) * size,
                    at.z + (random.next() % 100) * size};
      };
      g_table.triangles[j] = {at, near(0.03), near(0.03)};
    }
    // Every fourth table is swept by too few planes for the split to be tried: it stays in
    // table order, and must give the same survivors.
    const bool few_planes = round % 4 == 3;
    fill_columns_here(few_planes ? kMinSplitPlanes - 1 : kMinSplitPlanes);
    if (few_planes) {
      ASSERT_TRUE(g_columns.in_table_order) << "round " << round;
    }
    split += !g_columns.in_table_order;
    for (int plane = 0; plane < 20; ++plane) {
      const Triangle& own = g_table.triangles[random.next() % g_table.count];
      const Triangle a = plane % 2 ? own : Triangle{random.point(), random.point(), random.point()};
      Vec3 normal;
      double offset;
      triangle_plane(a.V0, a.V1, a.V2, normal, offset);
      ASSERT_NO_FATAL_FAILURE(expect_kernels_agree(
          normal, offset, "round " + std::to_string(round) + " plane " + std::to_string(plane)));
    }
  }
  EXPECT_EQ(split, 75);  // every such table swept by enough planes is split in space
}

TEST(Kernels, RejectsExactlyWhatThePairTestRejects) {
  Random random{0x9e3779b97f4a7c15ULL};
  for (int round = 0; round < 200; ++round) {
    // Tables of finite values take the filter's path for values that cannot be NaN.
    random.finite_only = round % 4 >= 2;
    // Near-coplanar B triangles are the interesting ones: lift A's plane by tiny amounts.
    const Triangle a = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Triangle a_random = {random.point(), random.point(), random.point()};
    const Triangle& tri_a = round % 2 ? a : a_random;
    // Odd sizes too, and now and then more than the fixed table holds.
    reset_table(1 + static_cast<int>(random.next() % (round % 5 == 4 ? kLargest : kMaxTriangles)));
    for (int j = 0; j < g_table.count; ++j) {
      g_table.triangles[j] = {random.point(), random.point(), random.point()};
      if (round % 2) {
        g_table.triangles[j].V0.z = random.pick() * 1e-6;
        g_table.triangles[j].V1.z = random.pick() * 1e-6;
      }
    }
    fill_columns_here();
    Vec3 normal;
    double offset;
    triangle_plane(tri_a.V0, tri_a.V1, tri_a.V2, normal, offset);
    ASSERT_NO_FATAL_FAILURE(expect_kernels_agree(normal, offset, "round " + std::to_string(round)));
  }
}

// The values bit for bit, but for the sign of a NaN, which the order that a compiler gives a
// product's operands decides.
bool same_values(const PlaneValues& a, const PlaneValues& b) {
  auto same = [](double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
  };
  return same(a.d0, b.d0) && same(a.d1, b.d1) && same(a.d2, b.d2) && same(a.d01, b.d01) &&
         same(a.d02, b.d02);
}

// The second rejection on any list of survivors (gaps, odd lengths, repeats): exactly those
// whose plane A neither lies strictly on one side of nor lies in, in their order, with A's plane
// values as the pair test forms them, for every kernel table.
TEST(Kernels, SecondRejectionKeepsExactlyWhatThePairTestKeeps) {
  Random random{0x2545f4914f6cdd1dULL};
  for (int round = 0; round < 200; ++round) {
    // Tables and triangles of finite values take the path for values that cannot be NaN.
    random.finite_only = round % 4 >= 2;
    reset_table(1 + static_cast<int>(random.next() % kMaxTriangles));
    for (int j = 0; j < g_table.count; ++j) {
      g_table.triangles[j] = {random.point(), random.point(), random.point()};
    }
    Triangle a = {random.point(), random.point(), random.point()};
    if (round % 8 == 6) {  // a finite table against one coordinate of A that is not finite
      const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -1e300};
      (round / 8 % 2 ? a.V0.x : a.V2.z) = bad[round / 8 % 3];
    }
    if (round % 2) {  // A close to the plane z = 0 of flat B triangles: values on the tolerance
      a.V0.z = random.pick() * 1e-6, a.V1.z = random.pick() * 1e-6, a.V2.z = random.pick() * 1e-6;
      for (int j = 0; j < g_table.count; j += 2) {
        Triangle& b = g_table.triangles[j];
        b.V0.z = b.V1.z = b.V2.z = 0.0;
        if (j % 4 == 0) b = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};  // A's values are its z exactly
      }
    }
    fill_columns_here();
    static int listed[kSurvivorPlaces];
    int count = 0;
    for (int j = 0; j < g_table.count; ++j) {
      if (random.next() % 3 != 0) listed[count++] = j;
    }
    std::vector<int> expected;
    std::vector<PlaneValues> expected_values;
    for (int k = 0; k < count; ++k) {
      const int j = listed[k];
      const PlaneValues da = plane_values(normal_of(g_columns, j), g_columns.offset[j], a.V0, a.V1, a.V2);
      if (strictly_one_side(da) || (da.d0 == 0.0 && da.d1 == 0.0 && da.d2 == 0.0)) continue;
      expected.push_back(j);
      expected_values.push_back(da);
    }
    for (const SweepKernels* kernels : kernels_here()) {
      static int survivors[kSurvivorPlaces];
      static PlaneValues values[kLargest];
      std::copy(listed, listed + count, survivors);
      const int n =
          kernels->second_rejection(a.V0, a.V1, a.V2, g_columns, survivors, count, values);
      ASSERT_EQ(std::vector<int>(survivors, survivors + n), expected)
          << "kernels " << kernels->name << " round " << round;
      for (int k = 0; k < n; ++k) {
        ASSERT_TRUE(same_values(values[k], expected_values[k]))
            << "kernels " << kernels->name << " round " << round << " survivor " << k;
      }
    }
  }
}

// The last rejection, on the survivors of the first two: exactly the pairs for which the rest
// of the pair test gives a segment, in their order and with their values, for every table,
// less those it counts as points, each of which the pair test gives a segment of L1 length 0.
// B triangles that share a vertex or an edge with A, or lie in its plane, make intervals that
// touch in one value, lie apart by a rounding, or are missing, and segments that are a point.
TEST(Kernels, LastRejectionKeepsExactlyThePairsThatGiveASegment) {
  Random random{0x853c49e6748fea9bULL};
  int kept_total = 0, rejected_total = 0, point_total = 0, tables_with_it = 0;
  for (int round = 0; round < 300; ++round) {
    random.finite_only = round % 3 != 0;
    const Triangle a = {random.point(), random.point(), random.point()};
    reset_table(1 + static_cast<int>(random.next() % kMaxTriangles));
    for (int j = 0; j < g_table.count; ++j) {
      Triangle& b = g_table.triangles[j];
      b = {random.point(), random.point(), random.point()};
      switch (random.next() % 6) {
        case 0: b.V0 = a.V1; break;                  // a shared vertex
        case 1: b.V1 = a.V0, b.V2 = a.V2; break;     // a shared edge
        case 2: b.V0 = a.V0, b.V1 = a.V1, b.V2.x = a.V2.x; break;
        case 3: b = {a.V2, a.V1, a.V0}; break;       // A itself, turned over
        default: break;
      }
    }
    fill_columns_here();
    Vec3 normal_a;
    double offset_a;
    triangle_plane(a.V0, a.V1, a.V2, normal_a, offset_a);
    static int listed[kSurvivorPlaces];
    static PlaneValues listed_values[kLargest];
    int count = chosen_kernels().first_rejection(normal_a, offset_a, nullptr, g_columns, listed);
    count = chosen_kernels().second_rejection(a.V0, a.V1, a.V2, g_columns, listed, count, listed_values);
    std::vector<int> expected;
    std::vector<bool> is_point(count, false);  // the pair's segment has L1 length 0
    for (int k = 0; k < count; ++k) {
      const int j = listed[k];
      const Triangle& b = g_table.triangles[j];
      const Vec3 normal_b = normal_of(g_columns, j);
      const PlaneValues da = plane_values(normal_b, g_columns.offset[j], a.V0, a.V1, a.V2);
      const PlaneValues db = plane_values(normal_a, offset_a, b.V0, b.V1, b.V2);
      Vec3 p, q;
      if (pair_segment(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, normal_a, normal_b, da, db, p, q) ==
          kPairSegment) {
        expected.push_back(k);
        is_point[k] = std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) == 0.0;
      }
    }
    kept_total += static_cast<int>(expected.size());
    rejected_total += count - static_cast<int>(expected.size());
    for (const SweepKernels* kernels : kernels_here()) {
      if (!kernels->last_rejection) continue;  // two lanes: the sweep runs none
      const std::string where =
          std::string("kernels ") + kernels->name + " round " + std::to_string(round);
      static int survivors[kSurvivorPlaces];
      static PlaneValues values[kLargest];
      std::copy(listed, listed + count, survivors);
      std::copy(listed_values, listed_values + count, values);
      int points = 5;  // added to, never reset
      const int n = kernels->last_rejection(a, normal_a, offset_a, g_table, g_columns, survivors,
                                            count, values, points);
      ASSERT_EQ(n + points - 5, static_cast<int>(expected.size())) << where;
      // The kept ones in order; each one passed over must be a point.
      size_t e = 0;
      for (int k = 0; k < n; ++k, ++e) {
        for (; e < expected.size() && survivors[k] != listed[expected[e]]; ++e) {
          ASSERT_TRUE(is_point[expected[e]]) << where << " passed over " << expected[e];
        }
        ASSERT_LT(e, expected.size()) << where << " survivor " << k;
        ASSERT_EQ(std::memcmp(&values[k], &listed_values[expected[e]], sizeof values[k]), 0)
            << where << " survivor " << k;
      }
      for (; e < expected.size(); ++e) {
        ASSERT_TRUE(is_point[expected[e]]) << where << " passed over " << expected[e];
      }
      if (kernels == kernels_here().back()) point_total += points - 5;
      ++tables_with_it;
    }
  }
  if (tables_with_it == 0) GTEST_SKIP() << "no kernel table here has a last rejection";
  // Every outcome came up often enough to mean something.
  EXPECT_GT(kept_total, 5000);
  EXPECT_GT(rejected_total, 5000);
  EXPECT_GT(point_total, 1000);
}

TEST(Kernels, RejectedPairsGiveZeroAndWriteNothing) {
  // The contract the sweep relies on, checked against the pair test itself.
  Random random{12345};
  for (int round = 0; round < 50; ++round) {
    reset_table(97);
    for (int j = 0; j < g_table.count; ++j)
      g_table.triangles[j] = {random.point(), random.point(), random.point()};
    fill_columns_here();
    const Triangle a = {random.point(), random.point(), random.point()};
    Vec3 normal;
    double offset;
    triangle_plane(a.V0, a.V1, a.V2, normal, offset);
    static int survivors[kSurvivorPlaces];
    const int n = chosen_kernels().first_rejection(normal, offset, nullptr, g_columns, survivors);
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

// The rejection of blocks apart, and of triangles in A's plane, against the pair test itself:
// every pair they leave out of the first rejection's survivors gives no segment (a coplanar pair gives none in the sweep),
// on the tables that break a plain box filter: slivers and tiny triangles near A's plane (whose
// tolerance reaches far), planes a hair from parallel, coordinates that are not finite or lie
// beyond the reach, and plain clouds far apart on one axis, where it must leave pairs out.
TEST(Kernels, TheRejectionOfBlocksApartLeavesOutOnlyPairsThatGiveNothing) {
  Random random{0x452821e638d01377ULL};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  long long left_out = 0, kept = 0, in_plane_left_out = 0;
  int families_left_out[7] = {};
  for (int round = 0; round < 280; ++round) {
    const int family = round % 7;
    // NaN, infinities and 1e300 from the generator in family 3 alone; the others have their own.
    random.finite_only = family != 3;
    // As large as the sweep orders for this rejection, and so ordered; every eighth smaller, in
    // table order or split in space, where nothing may be left out this way.
    const bool ordered = round % 8 != 7;
    reset_table(ordered ? kLargest : 64 + static_cast<int>(random.next() % 900));
    // Groups of sixteen (a block, in table order) that share an orientation, as a part's faces
    // do, across z = 0 and far along x and y: most cross the plane of an A near the origin, and
    // the rejection is what leaves them out.
    const double spread = family == 5 ? 1e59 : 500.0;
    Vec3 at{}, along{}, up{};
    for (int j = 0; j < g_table.count; ++j) {
      if (j % kBlock == 0) {
        at = Vec3{random.pick() * spread, random.pick() * spread, 0};
        const double turn = static_cast<double>(random.next() % 8) * 0.7853981633974483;
        along = Vec3{std::cos(turn), std::sin(turn), 0};
        up = Vec3{0, 0, 1};
        if (family == 2) up = Vec3{1e-9 * random.pick(), 1e-9 * random.pick(), 1e-9};  // a hair from z = 0
      }
      const auto on = [&](double u, double v) {
        return Vec3{at.x + along.x * u + up.x * v, at.y + along.y * u + up.y * v, at.z + along.z * u + up.z * v};
      };
      const double u = random.pick() * 3, v = random.pick();
      Triangle& t = g_table.triangles[j];
      switch (family) {
        case 0:  // slivers: a vertex a hair from the opposite edge
          t = {on(u, -1), on(u + 3, 1), on(u + 1.5, 1e-9 * random.pick())};
          break;
        case 1:  // tiny triangles near z = 0
          t = {on(u, 1e-6 * v), on(u + 1e-4, 1e-6), on(u, 1e-4 * v)};
          break;
        case 2:  // nearly A's plane
          t = {on(u, v), on(u + 2, v + 1), on(u, v + 2)};
          break;
        case 3:  // the generator's NaN, infinities and 1e300 in some
          t = {on(u, -1), on(u + 2, 1), on(u, v)};
          if (random.next() % 4 == 0) t.V1 = random.point();
          break;
        case 4:  // ordinary, now and then one that is not finite
          t = {on(u, -1), on(u + 2, 1), on(u + random.pick(), v)};
          if (random.next() % 50 == 0) t.V1.y = random.next() % 2 ? nan : infinity;
          break;
        case 5:  // spread to the edge of the reach and beyond
          t = {on(u * spread / 1e3, -1), on(u * spread / 1e3 + 2, 1), on(u, v)};
          if (random.next() % 8 == 0) t.V2.x *= 1e3;
          break;
        default:  // strips whose tolerance reaches an A far away, a block to a turn of the axes
          t = far_reaching_pair(1 + (random.next() % 800) / 10.0, random.pick() * 20,
                                static_cast<int>(j / kBlock % 3)).second;
          break;
      }
    }
    fill_columns_here(ordered ? kMinApartPlanes : round % 4 == 0 ? kMinSplitPlanes : 1);
    ASSERT_EQ(g_columns.apart_tested, ordered);
    for (int plane = 0; plane < 12; ++plane) {
      const Triangle& own = g_table.triangles[random.next() % g_table.count];
      const Vec3 at = {random.pick() * 10, random.pick() * 10, 1e-7 * random.pick()};
      Triangle a = plane % 3 == 0 ? own
                 : plane % 3 == 1 ? Triangle{at, Vec3{at.x + 3, at.y + random.pick(), 0}, Vec3{at.x, at.y + 3, 0}}
                                  : Triangle{at, Vec3{at.x + 1e-7, at.y, 1.0}, Vec3{at.x, at.y + 5, 1e-7}};
      if (family == 3 && plane == 5) a.V1.x = nan;
      if (family == 6) a = far_reaching_pair(1, random.pick() * 20, plane % 3).first;
      Vec3 normal;
      double offset;
      triangle_plane(a.V0, a.V1, a.V2, normal, offset);
      const FarBounds far = far_bounds(a, normal);
      for (const SweepKernels* kernels : kernels_here()) {
        static int all[kSurvivorPlaces], fewer[kSurvivorPlaces];
        const int n_all = kernels->first_rejection(normal, offset, nullptr, g_columns, all);
        if (ordered) {
          ASSERT_EQ(std::vector<int>(all, all + n_all), scalar_survivors(normal, offset))
              << kernels->name << " round " << round << ": the survivors of ordered columns";
        }
        const int n_fewer = kernels->first_rejection(normal, offset, &far, g_columns, fewer);
        if (!ordered) {
          ASSERT_EQ(n_fewer, n_all) << kernels->name << " round " << round << ": left out of columns not ordered";
        }
        ASSERT_TRUE(std::includes(all, all + n_all, fewer, fewer + n_fewer))
            << kernels->name << " round " << round << ": survivors that the first rejection drops";
        std::vector<bool> still(g_table.count, false);
        for (int k = 0; k < n_fewer; ++k) still[fewer[k]] = true;
        for (int k = 0; k < n_all; ++k) {
          const int j = all[k];
          if (still[j]) {
            ++kept;
            continue;
          }
          ++left_out, ++families_left_out[family];
          const Triangle& b = g_table.triangles[j];
          in_plane_left_out += in_plane(plane_values(normal, offset, b.V0, b.V1, b.V2));
          int coplanar = 0;
          Vec3 p{}, q{};
          const int meets = tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2,
                                                             coplanar, p, q);
          ASSERT_FALSE(meets == 1 && coplanar == 0)
              << kernels->name << " round " << round << " plane " << plane << ": triangle " << j
              << " left out gives a segment of L1 length " << l1_distance(p, q);
        }
      }
    }
  }
  // It leaves out pairs by the thousand where the faces are ordinary (families 3 and 4), and keeps
  // many; in the others it must keep what gives a segment, which a test of boxes apart would not.
  EXPECT_GT(families_left_out[3] + families_left_out[4], 5000);
  EXPECT_GT(in_plane_left_out, 1000);  // in A's plane, within its tolerance
  EXPECT_GT(kept, 10000);
  std::printf("blocks apart: %lld pairs left out, %lld kept; by family %d %d %d %d %d %d %d\n", left_out,
              kept, families_left_out[0], families_left_out[1], families_left_out[2],
              families_left_out[3], families_left_out[4], families_left_out[5], families_left_out[6]);
}

// g_table in a random order, so that its kinds of faces come apart by the columns' order alone.
void shuffle_table(Random& random) {
  for (int k = g_table.count - 1; k > 0; --k) {
    std::swap(g_table.triangles[k], g_table.triangles[random.next() % (k + 1)]);
  }
}

// The columns of g_table ordered for the rejection of blocks apart, whatever its size.
void fill_columns_ordered() {
  place_in(work_memory(placed_bytes(place_columns, g_table.count)), place_columns, g_table.count,
           g_columns);
  fill_columns(g_table, g_columns, 1, BroadPhase::kOn);
}

// The first rejection of triangle a by every kernel table here, without and with a's far bounds:
// check(survivors, n, how, with_far) for each.
template <typename Check>
void for_each_first_rejection(const Triangle& a, Check check) {
  Vec3 normal;
  double offset;
  triangle_plane(a.V0, a.V1, a.V2, normal, offset);
  const FarBounds far = far_bounds(a, normal);
  static int survivors[kSurvivorPlaces];
  for (const SweepKernels* kernels : kernels_here()) {
    for (const FarBounds* bounds : {static_cast<const FarBounds*>(nullptr), &far}) {
      const int n = kernels->first_rejection(normal, offset, bounds, g_columns, survivors);
      check(survivors, n,
            std::string(kernels->name) + (bounds ? " with" : " without") +
                " the rejection of blocks apart",
            bounds != nullptr);
    }
  }
}

// The group of a triangle in columns ordered for the rejection of blocks apart: the axis of its
// normal's largest component, or 3 for one without a direction or a far tolerance.
int group_of(const Triangle& t) {
  Vec3 normal, direction;
  double offset, reach;
  triangle_plane(t.V0, t.V1, t.V2, normal, offset);
  Box box{t.V0, t.V0};
  include_point(box, t.V1);
  include_point(box, t.V2);
  reach = 0;
  for (const Vec3* v : {&t.V0, &t.V1, &t.V2})
    reach = std::max({reach, std::fabs(v->x), std::fabs(v->y), std::fabs(v->z)});
  if (!normal_direction(normal, direction) || !(tolerance_reach(normal, box, reach) <= 1e-3)) return 3;
  return direction.x == 1.0 ? 0 : direction.y == 1.0 ? 1 : 2;
}

// Groups whose sizes are not whole blocks: each fills its last block with its own triangles
// again, no block and no node below the top mixes two groups, and the first rejection still
// gives each survivor once, in table order, by its sort and by its bits.
TEST(Kernels, ColumnsOrderedForApartKeepEachGroupToItself) {
  Random random{0x243f6a8885a308d3ULL};
  random.finite_only = true;
  for (int round = 0; round < 20; ++round) {
    const int sizes[4] = {static_cast<int>(random.next() % 90), static_cast<int>(random.next() % 90),
                          static_cast<int>(random.next() % 90), static_cast<int>(random.next() % 20)};
    reset_table(sizes[0] + sizes[1] + sizes[2] + sizes[3]);
    int j = 0;
    for (int g = 0; g < 4; ++g) {
      for (int k = 0; k < sizes[g]; ++k, ++j) {
        const Vec3 at = {random.pick(), random.pick(), random.pick()};
        // A face across the group's axis, or a speck (a far tolerance).
        const double u = 1 + (random.next() % 7), v = 1 + (random.next() % 5);
        g_table.triangles[j] = g == 0   ? Triangle{at, {at.x, at.y + u, at.z}, {at.x, at.y, at.z + v}}
                               : g == 1 ? Triangle{at, {at.x + u, at.y, at.z}, {at.x, at.y, at.z + v}}
                               : g == 2 ? Triangle{at, {at.x + u, at.y, at.z}, {at.x, at.y + v, at.z}}
                                        : Triangle{at, {at.x + 1e-4, at.y, at.z}, {at.x, at.y + 1e-4, at.z}};
      }
    }
    shuffle_table(random);
    fill_columns_ordered();
    ASSERT_TRUE(g_columns.apart_tested);
    const std::string where = "round " + std::to_string(round);
    ASSERT_GE(g_columns.count, g_table.count) << where;
    ASSERT_LE(g_columns.count, g_table.count + repeated_columns(g_table.count)) << where;
    std::vector<int> seen(g_table.count, 0);
    std::vector<int> block_group((g_columns.count + kBlock - 1) / kBlock, -1);
    for (int c = 0; c < g_columns.count; ++c) {
      const int t = g_columns.order[c];
      ASSERT_GE(t, 0);
      ASSERT_LT(t, g_table.count);
      ++seen[t];
      const int group = group_of(g_table.triangles[t]);
      int& of_block = block_group[c / kBlock];
      if (of_block < 0) of_block = group;
      ASSERT_EQ(group, of_block) << where << ": block " << c / kBlock << " mixes groups";
      // A repeated column repeats a triangle of its own block.
      if (seen[t] > 1) {
        bool in_block = false;
        for (int d = c / kBlock * kBlock; d < c; ++d) in_block = in_block || g_columns.order[d] == t;
        ASSERT_TRUE(in_block) << where << ": column " << c;
      }
      EXPECT_EQ(g_columns.x1[c], g_table.triangles[t].V1.x);
    }
    for (int t = 0; t < g_table.count; ++t) ASSERT_GE(seen[t], 1) << where << ": triangle " << t;
    // Every node below the top covers blocks of one group.
    const BoxTree& tree = g_columns.tree;
    std::vector<int> group_below = block_group;
    for (int level = 0; level + 1 < tree.levels; ++level) {
      std::vector<int> group_here(tree.count[level], -1);
      for (int i = 0; i < tree.count[level]; ++i) {
        const int place = tree.start[level] + i;
        ASSERT_GE(tree.children[place], 1);
        ASSERT_LE(tree.children[place], kTreeFan);
        for (int c = 0; c < tree.children[place]; ++c) {
          const int child = group_below.at(tree.first_child[place] + c);
          if (group_here[i] < 0) group_here[i] = child;
          ASSERT_EQ(child, group_here[i]) << where << ": level " << level << " node " << i;
        }
      }
      group_below = group_here;
    }
    // Planes through the middle (many survivors: the bits) and at an edge (few: the sort).
    for (const double height : {0.0, 3.9, -3.9, 100.0}) {
      const Triangle a{{-50, height, -50}, {50, height + 1, -50}, {0, height, 50}};
      Vec3 normal;
      double offset;
      triangle_plane(a.V0, a.V1, a.V2, normal, offset);
      const std::vector<int> expected = scalar_survivors(normal, offset);
      for_each_first_rejection(a, [&](const int* survivors, int n, const std::string& how,
                                      bool with_far) {
        ASSERT_TRUE(std::is_sorted(survivors, survivors + n)) << where << ", " << how;
        ASSERT_EQ(std::adjacent_find(survivors, survivors + n), survivors + n)
            << where << ": a survivor twice, " << how;
        // (Without the far bounds, every survivor of the pair test's first rejection.)
        if (!with_far) {
          ASSERT_EQ(std::vector<int>(survivors, survivors + n), expected) << where << ", " << how;
        }
      });
    }
  }
}

// Flat faces at one height, where enough of them are, fill blocks of their own: a plane at that
// height lies in every one of them, a plane at another off them.
TEST(Kernels, FlatFacesAtOneHeightFillBlocksOfTheirOwn) {
  Random random{0x452821e638d01377ULL};
  random.finite_only = true;
  reset_table(150 + 70 + 30);
  for (int k = 0; k < g_table.count; ++k) {
    const double y = k < 150 ? 4.0 : k < 220 ? 5.0 + k : 0.0;
    const Vec3 at{random.pick() * 10, y, random.pick() * 10};
    g_table.triangles[k] = k < 220 ? Triangle{at, {at.x + 2, y, at.z}, {at.x, y, at.z + 3}}
                                   : Triangle{at, {at.x + 2, at.y + 0.5, at.z}, {at.x, at.y, at.z + 3}};
  }
  shuffle_table(random);
  fill_columns_ordered();
  int at_height = 0;
  for (int block = 0; block * kBlock < g_columns.count; ++block) {
    int here = 0, columns = 0;
    for (int c = block * kBlock; c < g_columns.count && c < (block + 1) * kBlock; ++c, ++columns) {
      const Triangle& t = g_table.triangles[g_columns.order[c]];
      here += t.V0.y == 4.0 && t.V1.y == 4.0 && t.V2.y == 4.0;
    }
    EXPECT_TRUE(here == 0 || here == columns) << "block " << block << " mixes heights";
    at_height += here;
  }
  EXPECT_GE(at_height, 150);
}

// The few survivors of a large table go back to table order by a sort: a triangle that also
// fills its group's last block comes out once.
TEST(Kernels, ARepeatedColumnSurvivesOnce) {
  Random random{0x9e3779b97f4a7c15ULL};
  // 4095 faces across z at one height, each alone in its own stretch of x: one block not whole,
  // one repeat.
  reset_table(kLargest - 1);
  for (int k = 0; k < g_table.count; ++k) {
    const Vec3 at{10.0 * k, static_cast<double>(random.next() % 50), 7.0};
    g_table.triangles[k] = Triangle{at, {at.x + 5, at.y, at.z}, {at.x, at.y + 3, at.z}};
  }
  shuffle_table(random);
  fill_columns_ordered();
  ASSERT_EQ(g_columns.count, g_table.count + 1);
  const int repeated = g_columns.order[g_columns.count - 1];
  const double x = g_table.triangles[repeated].V0.x + 2.5;
  for_each_first_rejection(Triangle{{x, -100, -100}, {x, 100, -100}, {x, 0, 100}},
                           [&](const int* survivors, int n, const std::string& how, bool) {
                             EXPECT_EQ(std::vector<int>(survivors, survivors + n),
                                       std::vector<int>{repeated})
                                 << how;
                           });
}

TEST(Kernels, EmptyTableHasNoSurvivors) {
  reset_table(0);
  fill_columns_here();
  static int survivors[kSurvivorPlaces];
  EXPECT_EQ(chosen_kernels().first_rejection(Vec3{0, 0, 0}, 0.0, nullptr, g_columns, survivors), 0);
}

}  // namespace
}  // namespace tricrux
