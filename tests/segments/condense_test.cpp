#include "segments/segments.h"
#include "tests/support/memory_file.h"
#include "tests/support/plain_condense.h"
#include "tests/support/tables.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

OwnedSegments g_owned;
SegmentTable& g_table = g_owned.table;

constexpr double kTouch = kTouchDistance;
constexpr double kL = kDirectionLimit;

struct Slot {
  Vec3 p, q;
  int cls;
};

struct CondenseCase {
  std::string name;
  std::vector<Segment> in;
  std::vector<Slot> out;  // every slot after the condensing, merged-away ones included
  int directions;
};

const double kDiag = 0.8 * kTouch / std::sqrt(2.0);  // Euclidean 0.8 touch, L1 about 1.13

const CondenseCase kCases[] = {
    {"no segments", {}, {}, 0},
    {"one segment", {{{0, 0, 0}, {1, 0, 0}}}, {{{0, 0, 0}, {1, 0, 0}, 0}}, 1},
    {"three-piece chain",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}},
     {{{0, 0, 0}, {3, 0, 0}, 1}, {{1, 0, 0}, {2, 0, 0}, -1}, {{2, 0, 0}, {3, 0, 0}, -1}}, 1},
    {"three-piece chain, shuffled",
     {{{2, 0, 0}, {3, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
     {{{0, 0, 0}, {3, 0, 0}, 1}, {{0, 0, 0}, {1, 0, 0}, -1}, {{1, 0, 0}, {2, 0, 0}, -1}}, 1},
    {"parallel but apart", {{{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 1}, {{0, 1, 0}, {1, 1, 0}, 1}}, 1},
    {"gap of 0.9 touch merges", {{{0, 0, 0}, {1, 0, 0}}, {{1 + 0.9 * kTouch, 0, 0}, {2, 0, 0}}},
     {{{0, 0, 0}, {2, 0, 0}, 1}, {{1 + 0.9 * kTouch, 0, 0}, {2, 0, 0}, -1}}, 1},
    {"gap of 1.1 touch stays", {{{0, 0, 0}, {1, 0, 0}}, {{1 + 1.1 * kTouch, 0, 0}, {2, 0, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 1}, {{1 + 1.1 * kTouch, 0, 0}, {2, 0, 0}, 1}}, 1},
    {"touch is measured in L1", {{{0, 0, 0}, {1, 1, 0}}, {{1 + kDiag, 1 + kDiag, 0}, {2, 2, 0}}},
     {{{0, 0, 0}, {1, 1, 0}, 1}, {{1 + kDiag, 1 + kDiag, 0}, {2, 2, 0}, 1}}, 1},
    {"anti-parallel pieces merge", {{{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {1, 0, 0}}},
     {{{0, 0, 0}, {2, 0, 0}, 1}, {{2, 0, 0}, {1, 0, 0}, -1}}, 1},
    {"perpendicular pieces stay", {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 0}, {{1, 0, 0}, {1, 1, 0}, 0}}, 2},
    {"piece inside another", {{{0, 0, 0}, {10, 0, 0}}, {{2, 0, 0}, {5, 0, 0}}},
     {{{0, 0, 0}, {10, 0, 0}, 1}, {{2, 0, 0}, {5, 0, 0}, 1}}, 1},
    {"shorter overlap with a common end", {{{0, 0, 0}, {10, 0, 0}}, {{0, 0, 0}, {5, 0, 0}}},
     {{{0, 0, 0}, {10, 0, 0}, 1}, {{0, 0, 0}, {5, 0, 0}, -1}}, 1},
    {"longer overlap with a common end", {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {5, 0, 0}}},
     {{{0, 0, 0}, {5, 0, 0}, 1}, {{0, 0, 0}, {5, 0, 0}, -1}}, 1},
    {"duplicates, either order",
     {{{0, 0, 0}, {1, 2, 3}}, {{0, 0, 0}, {1, 2, 3}}, {{1, 2, 3}, {0, 0, 0}}},
     {{{0, 0, 0}, {1, 2, 3}, 1}, {{0, 0, 0}, {1, 2, 3}, -1}, {{1, 2, 3}, {0, 0, 0}, -1}}, 1},
    {"half the direction limit", {{{0, 0, 0}, {1, 0, 0}}, {{0, 3, 0}, {1, 3 + 0.5 * kL, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 1}, {{0, 3, 0}, {1, 3 + 0.5 * kL, 0}, 1}}, 1},
    {"twice the direction limit", {{{0, 0, 0}, {1, 0, 0}}, {{0, 3, 0}, {1, 3 + 2 * kL, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 0}, {{0, 3, 0}, {1, 3 + 2 * kL, 0}, 0}}, 2},
    {"class taken over",
     {{{0, 0, 0}, {1, 0, 0}}, {{0, 10, 0}, {1, 10 + 1.5 * kL, 0}}, {{0, 20, 0}, {1, 20 + 0.8 * kL, 0}}},
     {{{0, 0, 0}, {1, 0, 0}, 1},
      {{0, 10, 0}, {1, 10 + 1.5 * kL, 0}, 2},
      {{0, 20, 0}, {1, 20 + 0.8 * kL, 0}, 2}},
     2},
    {"lone heads use up numbers",
     {{{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}},
     {{{0, 0, 0}, {0, 0, 1}, 0}, {{0, 0, 0}, {2, 0, 0}, 2}, {{1, 0, 0}, {2, 0, 0}, -1}}, 2},
    {"two chains in one class",
     {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, {{5, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {7, 0, 0}}},
     {{{0, 0, 0}, {2, 0, 0}, 1},
      {{1, 0, 0}, {2, 0, 0}, -1},
      {{5, 0, 0}, {7, 0, 0}, 1},
      {{6, 0, 0}, {7, 0, 0}, -1}},
     1},
};

void PrintTo(const CondenseCase& c, std::ostream* os) { *os << c.name; }

class Condense : public ::testing::TestWithParam<CondenseCase> {};

TEST_P(Condense, ClassesAndEndpoints) {
  const CondenseCase& c = GetParam();
  g_owned.assign(c.in);
  for (int i = 0; i < g_table.count; ++i) g_table.direction_class[i] = 99;  // stale: reset
  EXPECT_EQ(condense(g_table), c.directions);
  ASSERT_EQ(g_table.count, static_cast<int>(c.out.size()));
  for (int i = 0; i < g_table.count; ++i) {
    EXPECT_EQ(g_table.segments[i].P, c.out[i].p) << "slot " << i;
    EXPECT_EQ(g_table.segments[i].Q, c.out[i].q) << "slot " << i;
    EXPECT_EQ(g_table.direction_class[i], c.out[i].cls) << "slot " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Segments, Condense, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CondenseCase>& info) {
                           return test_name(info.param.name);
                         });

// Condenses seg as the room does and as the plain scan does, checks that both give the same
// table, bit for bit, and hands back the plain scan's classes.
void expect_same_as_plain(const std::vector<Segment>& seg, int round, std::vector<int>& classes) {
  std::vector<Segment> expected = seg;
  plain::condense(expected, classes);
  g_owned.assign(seg);
  condense(g_table);
  for (int i = 0; i < g_table.count; ++i) {
    ASSERT_EQ(g_table.direction_class[i], classes[i]) << "round " << round << " slot " << i;
    ASSERT_EQ(g_table.segments[i].P, expected[i].P) << "round " << round << " slot " << i;
    ASSERT_EQ(g_table.segments[i].Q, expected[i].Q) << "round " << round << " slot " << i;
  }
}

Vec3 along(const Vec3& start, const Vec3& d, double t) {
  return Vec3{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
}

// The room's own condensing must give the plain scan's table, bit for bit, on tables of many
// classes, chains in shuffled order, duplicates and pieces inside others.
TEST(Condense, SameAsThePlainScanOnRandomTables) {
  std::mt19937 random(1218);
  int merged_away = 0, segments = 0;
  const Vec3 directions[] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 3}, {-3, 1, 0.5}};
  for (int round = 0; round < 200; ++round) {
    std::vector<Segment> seg;
    // Every twentieth table holds more than the fixed table, as a flattened pair may find.
    const bool large = round % 20 == 19;
    const int chains = 1 + static_cast<int>(random() % (large ? 600 : 30));
    for (int c = 0; c < chains; ++c) {
      const Vec3 d = directions[random() % 5];
      const Vec3 start = {static_cast<double>(random() % 7), static_cast<double>(random() % 7),
                          static_cast<double>(random() % 3)};
      const int pieces = 1 + static_cast<int>(random() % 12);
      for (int k = 0; k < pieces; ++k) {
        const double a = k + (random() % 4 == 0 ? 0.0004 : 0.0);  // some gaps under the touch
        const double b = k + 1 + (random() % 5 == 0 ? 2.0 : 0.0);  // some reach further
        Segment s{along(start, d, a), along(start, d, b)};
        if (random() % 2) std::swap(s.P, s.Q);
        seg.push_back(s);
        if (random() % 10 == 0) seg.push_back(s);  // a duplicate
      }
    }
    std::shuffle(seg.begin(), seg.end(), random);
    if (!large && seg.size() > static_cast<size_t>(kMaxSegments)) seg.resize(kMaxSegments);

    std::vector<int> expected_cls;
    ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(seg, round, expected_cls));
    for (int c : expected_cls) merged_away += c == kMergedAway;
    segments += g_table.count;
  }
  EXPECT_GT(merged_away, segments / 4);  // the tables really merge
}

// Crowds of copies meeting at the same ends, more than a head's search keeps in mind at once,
// with chains going on from them, so that a head absorbs copies (its ends stay) and pieces
// (its ends move) by turns.
TEST(Condense, CrowdedEndsAsThePlainScan) {
  std::mt19937 random(77);
  for (int round = 0; round < 20; ++round) {
    std::vector<Segment> seg;
    const Vec3 d = round % 2 ? Vec3{1, 0, 0} : Vec3{0.6, -0.8, 0.0};
    const int copies = 1 + static_cast<int>(random() % 150);
    for (int c = 0; c < copies; ++c) seg.push_back(Segment{Vec3{}, along(Vec3{}, d, 1)});
    for (int k = 1; k < 15; ++k) {
      const int pieces = 1 + static_cast<int>(random() % 20);
      for (int c = 0; c < pieces; ++c) {
        Segment s{along(Vec3{}, d, k), along(Vec3{}, d, k + 1 + (random() % 3 == 0))};
        if (random() % 2) std::swap(s.P, s.Q);
        seg.push_back(s);
      }
    }
    std::shuffle(seg.begin(), seg.end(), random);
    std::vector<int> expected_cls;
    ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(seg, round, expected_cls));
  }
}

// Directions a little off a few base directions, by about the limit of the direction measure,
// so that whether two segments share a class is decided right at the limit, and the keys of
// segments that do differ by as much as a match allows.
TEST(Condense, NearlyParallelSegmentsClassAsThePlainScan) {
  std::mt19937 random(4096);
  std::uniform_real_distribution<double> off(-4e-4, 4e-4);
  const Vec3 bases[] = {{1, 0, 0}, {0.6, 0.8, 0}, {1, 2, 3}, {-3, 1, 0.5}, {0, 0, 1}};
  int classed = 0, lone = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<Segment> seg;
    const int count = 50 + static_cast<int>(random() % 400);
    for (int k = 0; k < count; ++k) {
      const Vec3 b = bases[random() % 5];
      const double scale = random() % 2 ? 1.0 : -3.5;  // either way along, any length
      const Vec3 d = {(b.x + off(random)) * scale, (b.y + off(random)) * scale,
                      (b.z + off(random)) * scale};
      const Vec3 p = {static_cast<double>(random() % 100), static_cast<double>(random() % 100),
                      static_cast<double>(random() % 100)};
      seg.push_back(Segment{p, Vec3{p.x + d.x, p.y + d.y, p.z + d.z}});
    }
    std::vector<int> expected_cls;
    ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(seg, round, expected_cls));
    for (int c : expected_cls) classed += c > 0, lone += c == 0;
  }
  EXPECT_GT(classed, 1000);  // both outcomes are common
  EXPECT_GT(lone, 1000);
}

// Chains whose pieces are apart by gaps of just under and just over the touch distance, spread
// over the three axes, far from the origin and at it, so that whether two ends touch is decided
// right at the limit, where the ends' keys differ by most; and chains so far out (coordinates of
// 1e300 and more, whose weighted sum would overflow) that a class's ends are ordered by x alone.
TEST(Condense, TouchesAtTheLimitFarOutAsThePlainScan) {
  std::mt19937 random(1999);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const double origins[] = {0.0, 1e3, -4e6, 1e9, 3e12, 1e300, -1.7e308};
  const double slack[] = {-1e-9, -1e-13, -1e-15, 0.0, 1e-15, 1e-13, 1e-9};
  const Vec3 directions[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {1, 1, 1}, {0.6, 0, 0.8}};
  int merged_away = 0, kept = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<Segment> seg;
    const double o = origins[round % 7];
    const int chains = 1 + static_cast<int>(random() % 10);
    for (int c = 0; c < chains; ++c) {
      const Vec3 d = directions[random() % 5];
      Vec3 at = {o, o + static_cast<double>(random() % 3), static_cast<double>(random() % 3)};
      const int pieces = 2 + static_cast<int>(random() % 10);
      for (int k = 0; k < pieces; ++k) {
        const Vec3 end = along(at, d, 1 + static_cast<double>(random() % 3));
        Segment s{at, end};
        if (random() % 2) std::swap(s.P, s.Q);
        seg.push_back(s);
        // The next piece starts off this one's end by a gap of L1 length about the touch, in
        // shares across the axes (and, this far out, whatever the coordinates round it to).
        const double gap = kTouch * (1 + slack[random() % 7]);
        const double a = share(random), b = share(random) * (1 - a);
        const double sx = random() % 2 ? 1 : -1, sy = random() % 2 ? 1 : -1;
        at = Vec3{end.x + sx * gap * a, end.y + sy * gap * b, end.z + gap * (1 - a - b)};
      }
    }
    std::shuffle(seg.begin(), seg.end(), random);
    std::vector<int> expected_cls;
    ASSERT_NO_FATAL_FAILURE(expect_same_as_plain(seg, round, expected_cls));
    for (int c : expected_cls) merged_away += c == kMergedAway, kept += c > 0;
  }
  EXPECT_GT(merged_away, 200);  // gaps that touch and gaps that do not are both common
  EXPECT_GT(kept, 200);
}

// A run on the fixed tables condenses in the static block: no memory is taken.
TEST(Condense, TheFixedTableWorksInTheStaticBlock) {
  EXPECT_LE(condense_work_bytes(kMaxSegments), kWorkBytes);
  EXPECT_GE(condense_work_bytes(kMaxSegments), direction_work_bytes(kMaxSegments));
  EXPECT_GE(condense_work_bytes(kMaxSegments), merge_work_bytes(kMaxSegments));
}

}  // namespace
}  // namespace tricrux
