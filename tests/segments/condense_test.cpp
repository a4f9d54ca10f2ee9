#include "segments/segments.h"
#include "tests/support/memory_file.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tricrux {
namespace {

SegmentTable g_table;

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
  g_table = SegmentTable{};
  g_table.count = static_cast<int>(c.in.size());
  for (int i = 0; i < g_table.count; ++i) {
    g_table.segments[i] = c.in[i];
    g_table.direction_class[i] = 99;  // stale classes must be reset
  }
  const std::string console = console_of([] { condense_colinear(g_table); });
  EXPECT_EQ(console, "Condensing consecutive colinear lines...\n" + std::to_string(c.directions) +
                         " distinct direction(s)\n");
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

}  // namespace
}  // namespace tricrux
