// Real parts of the bundled library trimmed against each other, flattened with their fronts: every
// face covered by its pieces, no kept piece crossed inside by a face of the other part, and the
// fronts of certified parts used.
#include "tests/support/flattened.h"
#include "trim/trim.h"
#include "tests/support/found_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace tricrux {
namespace {

const std::string kLibrary = std::string(TRICRUX_TEST_DATA) + "/ldraw-library";

// The model, which must flatten.
Flattened flat(const std::string& text) {
  Flattened f = flattened(text, kLibrary);
  EXPECT_EQ(f.message, "");
  return f;
}

double area(const Triangle& t) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  return std::sqrt(dot(n, n)) / 2;
}

double distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b) {
  const Vec3 d = sub(b, a);
  double t = dot(sub(p, a), d) / dot(d, d);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const Vec3 q = {a.x + d.x * t, a.y + d.y * t, a.z + d.z * t};
  return std::sqrt(dot(sub(p, q), sub(p, q)));
}

// How far from the piece's rim the pair test of the piece with any triangle of other reaches:
// 0 for a piece that no face of the other crosses inside.
double deepest_crossing(const Triangle& piece, const std::vector<Triangle>& other) {
  double deepest = 0;
  for (const Triangle& b : other) {
    int coplanar = 0;
    Vec3 p, q;
    if (!tri_tri_intersect_with_isectline(piece.V0, piece.V1, piece.V2, b.V0, b.V1, b.V2, coplanar, p, q) || coplanar)
      continue;
    for (int k = 0; k <= 4; ++k) {
      const Vec3 x = {p.x + (q.x - p.x) * k / 4, p.y + (q.y - p.y) * k / 4, p.z + (q.z - p.z) * k / 4};
      const double rim = std::min({distance_to_segment(x, piece.V0, piece.V1), distance_to_segment(x, piece.V1, piece.V2),
                                   distance_to_segment(x, piece.V2, piece.V0)});
      deepest = std::max(deepest, rim);
    }
  }
  return deepest;
}

// The cut of a and b as the sweep finds it, and the two trimmed by it.
void trim_pair(const Flattened& a, const Flattened& b, TrimmedModel& t1, TrimmedModel& t2,
               size_t* segments_found = nullptr) {
  const std::vector<FoundSegment> cut = found_cut(a.triangles, b.triangles);
  if (segments_found) *segments_found = cut.size();
  std::vector<Triangle> one = a.triangles, two = b.triangles;
  const TriangleTable table1{one.data(), static_cast<int>(one.size()), static_cast<int>(one.size())};
  const TriangleTable table2{two.data(), static_cast<int>(two.size()), static_cast<int>(two.size())};
  trim_models(table1, a.orientations.data(), table2, b.orientations.data(), cut, t1, t2);
}

struct RealPair {
  const char* name;
  std::string model1, model2;
};

const RealPair kPairs[] = {
    {"round_brick_half_into_a_brick", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n",
     "1 4 0 -8 -20 1 0 0 0 1 0 0 0 1 3941.dat\n"},
    {"plate_through_a_round_brick_turned", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3062b.dat\n",
     "1 4 3 12 -2 0.8 0 0.6 0 1 0 -0.6 0 0.8 3024.dat\n"},
    {"slope_into_a_brick_mirrored", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3004.dat\n",
     "1 2 5 -10 4 -1 0 0 0 1 0 0 0 1 3040b.dat\n"},
};

class RealPairs : public ::testing::TestWithParam<RealPair> {};

// Certified (the parts' fronts used, by the winding number) and not (by the rays).
TEST_P(RealPairs, KeptPiecesAreCrossedByNothing) {
  for (bool certified : {true, false}) {
  SCOPED_TRACE(certified ? "certified" : "not certified");
  const std::string head = certified ? "" : "3 16 1000 0 0 1001 0 0 1000 1 0\n";
  const Flattened a = flat(head + GetParam().model1), b = flat(head + GetParam().model2);
  ASSERT_FALSE(a.triangles.empty());
  ASSERT_FALSE(b.triangles.empty());
  TrimmedModel t1, t2;
  size_t found = 0;
  trim_pair(a, b, t1, t2, &found);
  ASSERT_GT(found, 10u);
  EXPECT_EQ(t1.by_winding, certified);
  EXPECT_EQ(t2.by_winding, certified);
  EXPECT_EQ(t1.segments_left + t2.segments_left, 0);
  EXPECT_GT(t1.split, 0);
  EXPECT_GT(t2.split, 0);
  std::printf("%s: %zu and %zu triangles, %d and %d split, %d and %d tests\n", certified ? "certified" : "not certified",
              a.triangles.size(), b.triangles.size(), t1.split, t2.split, t1.inside_tests, t2.inside_tests);
  for (const auto& [trimmed, model, other] : {std::make_tuple(&t1, &a, &b), std::make_tuple(&t2, &b, &a)}) {
    std::vector<double> covered(model->triangles.size(), 0);
    int inside = 0;
    for (const TrimPiece& p : trimmed->pieces) {
      covered[static_cast<size_t>(p.face)] += area(p.triangle);
      inside += p.side == Side::kInside;
      EXPECT_LT(deepest_crossing(p.triangle, other->triangles), 4 * kSnapDistance)
          << "a piece of face " << p.face << " is crossed inside";
    }
    EXPECT_GT(inside, 0);
    for (size_t i = 0; i < covered.size(); ++i) {
      EXPECT_NEAR(covered[i], area(model->triangles[i]), 1e-9 * area(model->triangles[i]) + 1e-12) << "face " << i;
    }
  }
  }
}

INSTANTIATE_TEST_SUITE_P(Trim, RealPairs, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.name); });

// The distance from p to triangle t.
double distance_to_triangle(const Vec3& p, const Triangle& t) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  const double nn = dot(n, n);
  if (nn > 0) {
    const double h = dot(sub(p, t.V0), n) / nn;
    const Vec3 q = {p.x - n.x * h, p.y - n.y * h, p.z - n.z * h};  // p in the plane
    const auto side = [&](const Vec3& a, const Vec3& b) { return dot(cross(sub(b, a), sub(q, a)), n); };
    if (side(t.V0, t.V1) >= 0 && side(t.V1, t.V2) >= 0 && side(t.V2, t.V0) >= 0) return std::fabs(h) * std::sqrt(nn);
  }
  return std::min({distance_to_segment(p, t.V0, t.V1), distance_to_segment(p, t.V1, t.V2), distance_to_segment(p, t.V2, t.V0)});
}

// A plate on a plate, and a brick against a brick's side: the faces where they touch are pieces
// on the other, facing it, each lying on a face of the other; every face's pieces cover it.
TEST(Trim, RealPartsTouchingArePiecesOnEachOther) {
  const RealPair pairs[] = {
      {"plate_on_a_plate", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3036.dat\n", "1 4 10 -8 0 1 0 0 0 1 0 0 0 1 3034.dat\n"},
      {"brick_against_a_brick", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n", "1 4 60 0 0 1 0 0 0 1 0 0 0 1 3004.dat\n"},
  };
  for (const RealPair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    const Flattened a = flat(pair.model1), b = flat(pair.model2);
    TrimmedModel t1, t2;
    trim_pair(a, b, t1, t2);
    for (const auto& [trimmed, model, other] : {std::make_tuple(&t1, &a, &b), std::make_tuple(&t2, &b, &a)}) {
      std::vector<double> covered(model->triangles.size(), 0);
      double on_area = 0;
      for (const TrimPiece& p : trimmed->pieces) {
        covered[static_cast<size_t>(p.face)] += area(p.triangle);
        EXPECT_NE(p.side, Side::kOnSameWay) << "face " << p.face;
        if (p.side != Side::kOnFacing) continue;
        on_area += area(p.triangle);
        const Vec3 c = {(p.triangle.V0.x + p.triangle.V1.x + p.triangle.V2.x) / 3,
                        (p.triangle.V0.y + p.triangle.V1.y + p.triangle.V2.y) / 3,
                        (p.triangle.V0.z + p.triangle.V1.z + p.triangle.V2.z) / 3};
        double nearest = HUGE_VAL;
        for (const Triangle& o : other->triangles) nearest = std::min(nearest, distance_to_triangle(c, o));
        EXPECT_LT(nearest, 1e-6) << "a piece on the other at " << c.x << " " << c.y << " " << c.z;
      }
      EXPECT_GT(on_area, 10);
      for (size_t i = 0; i < covered.size(); ++i) {
        EXPECT_NEAR(covered[i], area(model->triangles[i]), 1e-9 * area(model->triangles[i]) + 1e-12) << "face " << i;
      }
    }
  }
}

}  // namespace
}  // namespace tricrux
