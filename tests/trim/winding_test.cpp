// The winding number that tells inside from outside: the arctangent against the C library's, the
// same bits on every platform (values pinned here, checked under Wine and in the page's build
// too), and closed, open and turned surfaces whose answer is known.
#include "trim/trim.h"
#include "tests/support/solids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tricrux {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Winding, TheArctangentIsTheCLibrarysWithinItsBound) {
  std::mt19937 random(27182);
  std::uniform_real_distribution<double> unit(-1, 1), exponent(-300, 300);
  std::vector<std::pair<double, double>> points = {
      {1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {1e-300, 1}, {1, 1e-300}, {1e300, -1e-300},
      {0.4142135623730950, 1}, {0.4142135623730951, 1}, {2.414213562373095, 1},
      {2.414213562373096, 1}, {3, -4}, {-5e-324, 1}, {1, 5e-324}};
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::pow(10.0, exponent(random) / 10);
    points.push_back({unit(random) * scale, unit(random)});
    points.push_back({unit(random), unit(random)});
  }
  for (const auto& [y, x] : points) {
    const double expected = std::atan2(y, x), got = portable_atan2(y, x);
    ASSERT_LE(std::fabs(got - expected), 1e-15 * std::fabs(expected) + 1e-300)
        << "atan2(" << y << ", " << x << "): " << got << ", the C library " << expected;
  }
}

TEST(Winding, TheArctangentAtItsEdges) {
  const double nan = std::nan(""), infinity = HUGE_VAL;
  const struct {
    double y, x, expected;
  } cases[] = {{0, 0, 0}, {0, 5, 0}, {0, -5, kPi}, {-0.0, -5, -kPi}, {3, 0, kPi / 2},
               {-3, 0, -kPi / 2}, {1, 1, kPi / 4}, {-1, -1, -3 * kPi / 4}};
  for (const auto& c : cases) EXPECT_EQ(portable_atan2(c.y, c.x), c.expected) << c.y << ", " << c.x;
  for (const auto& [y, x] : {std::make_pair(nan, 1.0), std::make_pair(1.0, nan),
                             std::make_pair(infinity, 1.0), std::make_pair(1.0, -infinity)})
    EXPECT_TRUE(std::isnan(portable_atan2(y, x)));
}

// The bits of a few values as this program computes them: a platform, compiler or instruction set
// that gave others would make another file.
TEST(Winding, TheSameBitsEverywhere) {
  EXPECT_EQ(portable_atan2(0.3, 0.7), 0x1.9e9bf3d20dc71p-2);
  EXPECT_EQ(portable_atan2(-7.25, 0.125), -0x1.8db5e3944965ep+0);
  EXPECT_EQ(portable_atan2(1e-5, -3), 0x1.921f994dfb705p+1);
  const Triangle t = {{1, 0, 0}, {0, 2, 0.5}, {-0.25, 0.125, 3}};
  EXPECT_EQ(solid_angle(Vec3{0.1, 0.2, 0.3}, t), 0x1.28c70e778a1ddp+1);
  EXPECT_EQ(solid_angle(Vec3{-3, 0.2, 1e-3}, t), 0x1.03ee8255f324fp-2);
}

double winding(const Vec3& p, const std::vector<Triangle>& faces, Orientation front) {
  const std::vector<Orientation> fronts(faces.size(), front);
  return winding_number(p, faces.data(), fronts.data(), static_cast<int>(faces.size()));
}

TEST(Winding, OneInsideAClosedSurfaceNoneOutside) {
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int level : {0, 1, 3}) {
    const Vec3 centre = {120, -48, 7.5};
    const double r = 20;
    const std::vector<Triangle> faces = sphere(centre, r, level);
    // The inscribed radius of the coarsest, the octahedron, is r / sqrt 3.
    for (int k = 0; k < 200; ++k) {
      const Vec3 d = {unit(random), unit(random), unit(random)};
      const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const double inside = 0.55 * r / l * std::fabs(unit(random)), outside = 1.01 * r / l + r * std::fabs(unit(random));
      const Vec3 in = {centre.x + d.x * inside, centre.y + d.y * inside, centre.z + d.z * inside};
      const Vec3 out = {centre.x + d.x * outside, centre.y + d.y * outside, centre.z + d.z * outside};
      EXPECT_NEAR(winding(in, faces, 1), 1, 1e-12) << "level " << level;
      EXPECT_NEAR(winding(out, faces, 1), 0, 1e-12) << "level " << level;
      // Turned over, and with no fronts known.
      EXPECT_NEAR(winding(in, faces, -1), -1, 1e-12);
      EXPECT_EQ(winding(in, faces, 0), 0);
    }
  }
}

// An open surface: a half of the sphere gives a half at its centre, more on the side it covers.
TEST(Winding, AnOpenSurfaceGivesAFraction) {
  std::vector<Triangle> half;
  for (const Triangle& t : sphere(Vec3{0, 0, 0}, 1, 2)) {
    if (t.V0.z + t.V1.z + t.V2.z > 0) half.push_back(t);
  }
  EXPECT_NEAR(winding(Vec3{0, 0, 0}, half, 1), 0.5, 1e-12);
  EXPECT_GT(winding(Vec3{0, 0, 0.5}, half, 1), 0.5);
  EXPECT_LT(winding(Vec3{0, 0, -0.5}, half, 1), 0.5);
  // One triangle: an eighth of the sphere seen from the origin, behind it; turned over, the
  // same angle of the other sign; seen from its plane, none.
  const Triangle t = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_NEAR(solid_angle(Vec3{0, 0, 0}, t), kPi / 2, 1e-15);
  EXPECT_NEAR(solid_angle(Vec3{1, 1, 1}, t), -solid_angle(Vec3{1, 1, 1}, Triangle{t.V0, t.V2, t.V1}),
              1e-15);
  EXPECT_LT(solid_angle(Vec3{1, 1, 1}, t), 0);
  const Triangle flat = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  EXPECT_EQ(solid_angle(Vec3{1, 1, 0}, flat), 0);
  EXPECT_EQ(solid_angle(Vec3{9, 1, 0}, flat), 0);
}

// The near faces' angles summed as one product's argument: the whole turns it goes round are
// counted, in a leaf alone (a tetrahedron, inside and turned over, near a face and a corner) and
// through nested surfaces (two spheres, one in the other: 2 at their centre, 1 between them).
TEST(Winding, TheTreeCountsTheWholeTurnsOfItsNearFaces) {
  const Vec3 a = {0, 0, 0}, b = {4, 0, 0}, c = {0, 4, 0}, d = {0, 0, 4};
  const std::vector<Triangle> tetrahedron = {{a, c, b}, {a, b, d}, {a, d, c}, {b, c, d}};  // normals out
  for (Orientation front : {1, -1}) {
    const std::vector<Orientation> fronts(tetrahedron.size(), front);
    WindingTree tree;
    build_winding_tree(tetrahedron.data(), fronts.data(), 4, tree);
    for (const Vec3& p : {Vec3{1, 1, 1}, Vec3{0.5, 0.5, 2.999}, Vec3{1e-3, 1e-3, 1e-3}, Vec3{-1, 2, 2}, Vec3{9, 9, 9}}) {
      const double exact = winding_number(p, tetrahedron.data(), fronts.data(), 4);
      EXPECT_NEAR(tree_winding_number(tree, p), exact, 1e-12) << p.x << " " << p.y << " " << p.z;
    }
    EXPECT_NEAR(tree_winding_number(tree, Vec3{1, 1, 1}), front, 1e-12);
  }
  std::vector<Triangle> nested = sphere(Vec3{5, 6, 7}, 10, 2);
  for (const Triangle& t : sphere(Vec3{5, 6, 7}, 4, 2)) nested.push_back(t);
  const std::vector<Orientation> fronts(nested.size(), 1);
  WindingTree tree;
  build_winding_tree(nested.data(), fronts.data(), static_cast<int>(nested.size()), tree);
  EXPECT_NEAR(tree_winding_number(tree, Vec3{5, 6, 7}), 2, 0.02);
  EXPECT_NEAR(tree_winding_number(tree, Vec3{5, 6, 7.5}), 2, 0.02);
  EXPECT_NEAR(tree_winding_number(tree, Vec3{5, 6, 14}), 1, 0.02);
  EXPECT_NEAR(tree_winding_number(tree, Vec3{5, 6, 30}), 0, 0.02);
}

// The tree's winding number against the exact sum: on spheres of every resolution, inside and
// out, turned over, and on an open soup of random faces, within a few hundredths wherever the
// point is not within a hundredth of the radius of the surface; a model with faces that are not
// finite keeps them exact.
TEST(Winding, TheTreeIsTheExactSumWithinAFewHundredths) {
  std::mt19937 random(777);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int level : {1, 3, 5}) {
    const std::vector<Triangle> faces = sphere(Vec3{3, -2, 40}, 10, level);
    for (Orientation front : {1, -1}) {
      const std::vector<Orientation> fronts(faces.size(), front);
      WindingTree tree;
      build_winding_tree(faces.data(), fronts.data(), static_cast<int>(faces.size()), tree);
      double worst = 0;
      for (int k = 0; k < 300; ++k) {
        const Vec3 p = {3 + 25 * unit(random), -2 + 25 * unit(random), 40 + 25 * unit(random)};
        const double r = std::sqrt((p.x - 3) * (p.x - 3) + (p.y + 2) * (p.y + 2) + (p.z - 40) * (p.z - 40));
        if (std::fabs(r - 10) < 0.6) continue;  // the coarsest sphere's faces lie that far in
        const double exact = winding_number(p, faces.data(), fronts.data(), static_cast<int>(faces.size()));
        worst = std::max(worst, std::fabs(tree_winding_number(tree, p) - exact));
      }
      EXPECT_LT(worst, 0.02) << "level " << level;
    }
  }
  std::vector<Triangle> soup;
  for (int k = 0; k < 3000; ++k) {
    const Vec3 c = {50 * unit(random), 50 * unit(random), 50 * unit(random)};
    soup.push_back({c, {c.x + 3 * unit(random), c.y + 3 * unit(random), c.z}, {c.x, c.y + 3 * unit(random), c.z + 3 * unit(random)}});
  }
  soup[17].V1.x = std::numeric_limits<double>::quiet_NaN();
  std::vector<Orientation> fronts(soup.size(), 1);
  for (size_t k = 0; k < fronts.size(); k += 3) fronts[k] = -1;
  fronts[17] = 0;  // no front: left out of both sums (else NaN in both)
  WindingTree tree;
  build_winding_tree(soup.data(), fronts.data(), static_cast<int>(soup.size()), tree);
  EXPECT_EQ(tree.loose.size(), 1u);
  double worst = 0;
  for (int k = 0; k < 100; ++k) {
    const Vec3 p = {80 * unit(random), 80 * unit(random), 80 * unit(random)};
    const double exact = winding_number(p, soup.data(), fronts.data(), static_cast<int>(soup.size()));
    const double fast = tree_winding_number(tree, p);
    ASSERT_FALSE(std::isnan(exact) || std::isnan(fast));
    worst = std::max(worst, std::fabs(fast - exact));
  }
  EXPECT_LT(worst, 0.05);
  EXPECT_GT(worst, 0);  // the dipoles were used
}

}  // namespace
}  // namespace tricrux
