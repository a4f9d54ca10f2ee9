// Two closed models trimmed against each other, where the answer is known: boxes that overlap,
// pierce and touch, turned and far from the origin, and spheres; every piece's side against the
// exact inside of the other solid, the areas against the boxes' own, the fronts known and not.
#include "trim/trim.h"
#include "tests/support/found_cut.h"
#include "tests/support/solids.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

double area(const Triangle& t) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  return std::sqrt(dot(n, n)) / 2;
}

struct Trimmed {
  TrimmedModel one, two;
};

Trimmed trimmed(const std::vector<Triangle>& model1, const std::vector<Triangle>& model2,
                Orientation front1 = 1, Orientation front2 = 1) {
  const std::vector<FoundSegment> cut = found_cut(model1, model2);
  std::vector<Triangle> t1 = model1, t2 = model2;
  const TriangleTable table1{t1.data(), static_cast<int>(t1.size()), static_cast<int>(t1.size())};
  const TriangleTable table2{t2.data(), static_cast<int>(t2.size()), static_cast<int>(t2.size())};
  const std::vector<Orientation> fronts1(t1.size(), front1), fronts2(t2.size(), front2);
  Trimmed out;
  trim_models(table1, fronts1.data(), table2, fronts2.data(), cut, out.one, out.two);
  return out;
}

Vec3 middle(const Triangle& t) {
  return Vec3{((t.V0.x + t.V1.x) + t.V2.x) / 3, ((t.V0.y + t.V1.y) + t.V2.y) / 3,
              ((t.V0.z + t.V1.z) + t.V2.z) / 3};
}

// Every piece on the side that inside() gives its middle (where that is clear: margin() beyond
// the snapping's reach, within which a piece may cross the cut), and every triangle of the model
// covered by its pieces.
void expect_sides(const TrimmedModel& m, const std::vector<Triangle>& model,
                  const std::function<bool(const Vec3&)>& inside,
                  const std::function<double(const Vec3&)>& margin, const std::string& which) {
  std::vector<double> covered(model.size(), 0);
  for (const TrimPiece& p : m.pieces) {
    covered[static_cast<size_t>(p.face)] += area(p.triangle);
    const Vec3 c = middle(p.triangle);
    if (margin(c) < 4 * kSnapDistance) continue;
    EXPECT_EQ(p.side == Side::kInside, inside(c)) << which << ": the piece at " << c << " of face " << p.face << " area " << area(p.triangle) << " margin " << margin(c);
  }
  for (size_t i = 0; i < model.size(); ++i) EXPECT_NEAR(covered[i], area(model[i]), 1e-9 * area(model[i]));
}

// An axis-aligned box as a solid: inside, the distance to its surface, and the area of its
// surface inside another.
struct Box3 {
  Vec3 low, high;
  bool inside(const Vec3& p) const {
    return p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y && p.z > low.z && p.z < high.z;
  }
  double margin(const Vec3& p) const {
    return std::min({std::fabs(p.x - low.x), std::fabs(p.x - high.x), std::fabs(p.y - low.y),
                     std::fabs(p.y - high.y), std::fabs(p.z - low.z), std::fabs(p.z - high.z)});
  }
  double lo(int a) const { return a == 0 ? low.x : a == 1 ? low.y : low.z; }
  double hi(int a) const { return a == 0 ? high.x : a == 1 ? high.y : high.z; }
  // The area of this box's surface that lies strictly inside other.
  double area_inside(const Box3& other) const {
    double a = 0;
    for (int axis = 0; axis < 3; ++axis) {
      for (double at : {lo(axis), hi(axis)}) {
        if (!(at > other.lo(axis) && at < other.hi(axis))) continue;
        double face = 1;
        for (int o = 0; o < 3; ++o) {
          if (o == axis) continue;
          face *= std::max(0.0, std::min(hi(o), other.hi(o)) - std::max(lo(o), other.lo(o)));
        }
        a += face;
      }
    }
    return a;
  }
  double surface() const {
    const double dx = high.x - low.x, dy = high.y - low.y, dz = high.z - low.z;
    return 2 * ((dx * dy + dy * dz) + dz * dx);
  }
};

double kept_area(const TrimmedModel& m, Side side) {
  double a = 0;
  for (const TrimPiece& p : m.pieces) a += p.side == side ? area(p.triangle) : 0;
  return a;
}

struct BoxPair {
  const char* name;
  Box3 a, b;
};

const BoxPair kBoxPairs[] = {
    {"overlapping_at_a_corner", {{0, 0, 0}, {10, 10, 10}}, {{5, 4, 3}, {15, 14, 13}}},
    {"one_pierces_the_other", {{0, 0, 0}, {10, 10, 10}}, {{3, 4, -5}, {6, 7, 15}}},
    {"a_bar_through_a_plate", {{-20, -1, -20}, {20, 1, 20}}, {{-3, -8, -3}, {3, 8, 3}}},
    {"one_inside_the_other", {{0, 0, 0}, {10, 10, 10}}, {{2, 3, 4}, {5, 6, 7}}},
    {"apart", {{0, 0, 0}, {10, 10, 10}}, {{20, 0, 0}, {30, 10, 10}}},
    {"at_non_round_places", {{0.1, 0.2, 0.3}, {7.7, 8.9, 9.1}}, {{3.3, -1.7, 4.1}, {11.9, 5.5, 12.3}}},
};

class BoxPairs : public ::testing::TestWithParam<BoxPair> {};

// As placed, and turned and moved far: every piece on its side, the kept surface of the two
// (each outside the other) the union's, the dropped the boxes' surfaces inside each other.
TEST_P(BoxPairs, EachPieceOnItsSideAndTheAreasOfTheUnion) {
  const BoxPair& c = GetParam();
  const std::vector<Triangle> a = box(c.a.low, c.a.high), b = box(c.b.low, c.b.high);
  // A turn about an axis that is not one of the box's, and a move.
  const double r[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
  const Vec3 shift = {1250.5, -733.25, 96.125};
  const auto turned = [&](const Vec3& p) {
    return Vec3{((r[0] * p.x + r[1] * p.y) + r[2] * p.z) + shift.x, ((r[3] * p.x + r[4] * p.y) + r[5] * p.z) + shift.y,
                ((r[6] * p.x + r[7] * p.y) + r[8] * p.z) + shift.z};
  };
  const auto back = [&](const Vec3& q) {  // the transpose: r is a rotation
    const Vec3 p = sub(q, shift);
    return Vec3{(r[0] * p.x + r[3] * p.y) + r[6] * p.z, (r[1] * p.x + r[4] * p.y) + r[7] * p.z,
                (r[2] * p.x + r[5] * p.y) + r[8] * p.z};
  };
  for (bool turn : {false, true}) {
    SCOPED_TRACE(turn ? "turned and moved" : "as placed");
    std::vector<Triangle> ta = a, tb = b;
    if (turn) {
      for (auto* model : {&ta, &tb})
        for (Triangle& t : *model) t = Triangle{turned(t.V0), turned(t.V1), turned(t.V2)};
    }
    const auto local = [&](const Vec3& p) { return turn ? back(p) : p; };
    const Trimmed t = trimmed(ta, tb);
    EXPECT_TRUE(t.one.by_winding && t.two.by_winding);
    expect_sides(t.one, ta, [&](const Vec3& p) { return c.b.inside(local(p)); },
                 [&](const Vec3& p) { return c.b.margin(local(p)); }, "box 1");
    expect_sides(t.two, tb, [&](const Vec3& p) { return c.a.inside(local(p)); },
                 [&](const Vec3& p) { return c.a.margin(local(p)); }, "box 2");
    const double inside1 = c.a.area_inside(c.b), inside2 = c.b.area_inside(c.a);
    const double tolerance = 1e-7 * (c.a.surface() + c.b.surface());
    EXPECT_NEAR(kept_area(t.one, Side::kInside), inside1, tolerance);
    EXPECT_NEAR(kept_area(t.two, Side::kInside), inside2, tolerance);
    EXPECT_NEAR(kept_area(t.one, Side::kOutside) + kept_area(t.two, Side::kOutside),
                c.a.surface() + c.b.surface() - inside1 - inside2, tolerance);
    // A few tests, not one a piece: a part of a surface is tested once, less where the points
    // where the cut crosses an edge come out apart by a rounding in the two faces that share it.
    EXPECT_LE(t.one.inside_tests, 16);
    EXPECT_LE(t.two.inside_tests, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Trim, BoxPairs, ::testing::ValuesIn(kBoxPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// Boxes with faces in one plane: the pieces within the other's face are on it (facing it where
// the boxes touch, the same way where a face is flush with the other's), the rest inside or
// outside as before; as placed and turned and moved far.
struct CoplanarBoxes {
  const char* name;
  Box3 a, b;
  Side on;          // how the faces in one plane face
  double on_area;   // of each box's surface, on the other's
  double on_area_b;
};

const CoplanarBoxes kCoplanarBoxes[] = {
    {"touching_side_by_side", {{0, 0, 0}, {10, 10, 10}}, {{10, 2, 3}, {20, 8, 9}}, Side::kOnFacing, 36, 36},
    {"touching_where_they_overlap", {{0, 0, 0}, {10, 10, 10}}, {{5, 5, 10}, {15, 15, 20}}, Side::kOnFacing, 25, 25},
    {"flush_top_inside", {{0, 0, 0}, {10, 10, 10}}, {{2, 3, 5}, {8, 9, 10}}, Side::kOnSameWay, 36, 36},
    {"flush_top_and_bottom", {{0, 0, 0}, {10, 10, 10}}, {{5, 5, 0}, {15, 15, 10}}, Side::kOnSameWay, 50, 50},
    {"one_box_twice", {{0, 0, 0}, {10, 10, 10}}, {{0, 0, 0}, {10, 10, 10}}, Side::kOnSameWay, 600, 600},
};

class CoplanarBoxPairs : public ::testing::TestWithParam<CoplanarBoxes> {};

TEST_P(CoplanarBoxPairs, PiecesOnTheOthersFacesAreOnIt) {
  const CoplanarBoxes& c = GetParam();
  const double r[9] = {0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6};
  const Vec3 shift = {1250.5, -733.25, 96.125};
  for (bool turn : {false, true}) {
    SCOPED_TRACE(turn ? "turned and moved" : "as placed");
    std::vector<Triangle> ta = box(c.a.low, c.a.high), tb = box(c.b.low, c.b.high);
    if (turn) {
      for (auto* model : {&ta, &tb})
        for (Triangle& t : *model) {
          for (Vec3* p : {&t.V0, &t.V1, &t.V2}) {
            *p = Vec3{((r[0] * p->x + r[1] * p->y) + r[2] * p->z) + shift.x,
                      ((r[3] * p->x + r[4] * p->y) + r[5] * p->z) + shift.y,
                      ((r[6] * p->x + r[7] * p->y) + r[8] * p->z) + shift.z};
          }
        }
    }
    const Trimmed t = trimmed(ta, tb);
    const Side other = c.on == Side::kOnFacing ? Side::kOnSameWay : Side::kOnFacing;
    const double tolerance = 1e-7 * (c.a.surface() + c.b.surface());
    EXPECT_NEAR(kept_area(t.one, c.on), c.on_area, tolerance);
    EXPECT_NEAR(kept_area(t.two, c.on), c.on_area_b, tolerance);
    EXPECT_EQ(kept_area(t.one, other), 0);
    EXPECT_EQ(kept_area(t.two, other), 0);
    // The rest as the solids tell: inside what lies strictly inside, outside what does not.
    const double inside1 = c.a.area_inside(c.b), inside2 = c.b.area_inside(c.a);
    EXPECT_NEAR(kept_area(t.one, Side::kInside), inside1, tolerance);
    EXPECT_NEAR(kept_area(t.two, Side::kInside), inside2, tolerance);
    EXPECT_NEAR(kept_area(t.one, Side::kOutside), c.a.surface() - inside1 - c.on_area, tolerance);
    EXPECT_NEAR(kept_area(t.two, Side::kOutside), c.b.surface() - inside2 - c.on_area_b, tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Trim, CoplanarBoxPairs, ::testing::ValuesIn(kCoplanarBoxes),
                         [](const auto& info) { return std::string(info.param.name); });

// Without fronts, faces in one plane are on each other all the same, facing the same way (for
// want of a front to tell).
TEST(Trim, WithoutFrontsPiecesOnTheOthersFacesFaceTheSameWay) {
  const std::vector<Triangle> a = box({0, 0, 0}, {10, 10, 10}), b = box({10, 2, 3}, {20, 8, 9});
  const Trimmed t = trimmed(a, b, 0, 0);
  EXPECT_NEAR(kept_area(t.one, Side::kOnSameWay), 36, 1e-9);
  EXPECT_NEAR(kept_area(t.two, Side::kOnSameWay), 36, 1e-9);
}

// The candidates by plane miss no pair that the pair test calls coplanar and overlapping, among
// faces of many planes and tilts, some shared, against the plain loop over every pair.
TEST(Trim, CoplanarPairsAsThePlainLoop) {
  std::mt19937_64 random(1219);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::vector<Triangle> model1, model2;
  // Planes: a few shared by both models, turned every way (near the normals' cell edges too).
  for (int plane = 0; plane < 40; ++plane) {
    Vec3 n = {unit(random), unit(random), unit(random)};
    if (plane % 4 == 0) n = Vec3{1, 1e-5 * plane, 0};       // on a cell's edge
    if (plane % 4 == 1) n = Vec3{1, plane % 8 == 1 ? 1.0 : -1.0, 0.1 * plane};  // two largest alike
    const double length = std::sqrt(dot(n, n));
    n = Vec3{n.x / length, n.y / length, n.z / length};
    // Two directions in the plane.
    const Vec3 helper = std::fabs(n.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 e1 = cross(n, helper);
    const double l1 = std::sqrt(dot(e1, e1));
    e1 = Vec3{e1.x / l1, e1.y / l1, e1.z / l1};
    const Vec3 e2 = cross(n, e1);
    const double offset = 5 * unit(random);
    const auto at = [&](double s, double t) {
      return Vec3{(n.x * offset + e1.x * s) + e2.x * t, (n.y * offset + e1.y * s) + e2.y * t,
                  (n.z * offset + e1.z * s) + e2.z * t};
    };
    for (int k = 0; k < 12; ++k) {
      const double s = 4 * unit(random), t = 4 * unit(random);
      const Triangle face = {at(s, t), at(s + 2 + unit(random), t + unit(random)), at(s + unit(random), t + 2 + unit(random))};
      (k % 2 ? model1 : model2).push_back(face);
    }
  }
  std::vector<Triangle> t1 = model1, t2 = model2;
  const TriangleTable table1{t1.data(), static_cast<int>(t1.size()), static_cast<int>(t1.size())};
  const TriangleTable table2{t2.data(), static_cast<int>(t2.size()), static_cast<int>(t2.size())};
  std::vector<CoplanarPair> found;
  find_coplanar_pairs(table1, table2, found);
  std::vector<std::pair<int, int>> got, expected;
  for (const CoplanarPair& p : found) got.emplace_back(p.triangle1, p.triangle2);
  for (int i = 0; i < table1.count; ++i) {
    for (int j = 0; j < table2.count; ++j) {
      const Triangle &a = t1[static_cast<size_t>(i)], &b = t2[static_cast<size_t>(j)];
      int coplanar = 0;
      Vec3 p, q;
      if (tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, coplanar, p, q) == 1 && coplanar == 1)
        expected.emplace_back(i, j);
    }
  }
  EXPECT_GT(expected.size(), 40u);
  EXPECT_EQ(got, expected);
}

// Without fronts the rays tell the sides: the same answer.
TEST(Trim, WithoutFrontsTheRaysTellTheSides) {
  const Box3 a{{0, 0, 0}, {10, 10, 10}}, b{{5, 4, 3}, {15, 14, 13}};
  const std::vector<Triangle> ma = box(a.low, a.high), mb = box(b.low, b.high);
  const Trimmed t = trimmed(ma, mb, 0, 0);
  EXPECT_FALSE(t.one.by_winding);
  EXPECT_FALSE(t.two.by_winding);
  expect_sides(t.one, ma, [&](const Vec3& p) { return b.inside(p); }, [&](const Vec3& p) { return b.margin(p); }, "box 1");
  expect_sides(t.two, mb, [&](const Vec3& p) { return a.inside(p); }, [&](const Vec3& p) { return a.margin(p); }, "box 2");
}

// Spheres of several resolutions, overlapping: each piece inside the other exactly where its
// middle lies on the inner side of every face plane of the other (both are convex).
TEST(Trim, OverlappingSpheres) {
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::vector<Triangle> s1 = sphere(Vec3{0, 0, 0}, 10, level), s2 = sphere(Vec3{7, 3, -2}, 8, level);
    const auto convex = [](const std::vector<Triangle>& solid) {
      return [&solid](const Vec3& p) {
        for (const Triangle& t : solid) {
          if (dot(cross(sub(t.V1, t.V0), sub(t.V2, t.V0)), sub(p, t.V0)) >= 0) return false;
        }
        return true;
      };
    };
    const auto margin = [](const std::vector<Triangle>& solid) {
      return [&solid](const Vec3& p) {
        double m = HUGE_VAL;
        for (const Triangle& t : solid) {
          const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
          m = std::min(m, std::fabs(dot(n, sub(p, t.V0))) / std::sqrt(dot(n, n)));
        }
        return m;
      };
    };
    const Trimmed t = trimmed(s1, s2);
    EXPECT_EQ(t.one.segments_left + t.two.segments_left, 0);
    expect_sides(t.one, s1, convex(s2), margin(s2), "sphere 1");
    expect_sides(t.two, s2, convex(s1), margin(s1), "sphere 2");
    EXPECT_GT(t.one.split, 0);
    int inside = 0;
    for (const TrimPiece& p : t.one.pieces) inside += p.side == Side::kInside;
    EXPECT_GT(inside, 0);
  }
}

}  // namespace
}  // namespace tricrux
