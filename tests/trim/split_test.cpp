// A face split along the cut: the pieces cover it, lie in its plane with its winding, meet
// corner to corner, and carry the cut along their edges; for cuts across, into, around and along
// a face, near its corners and edges, in every orientation, and at random.
#include "trim/trim.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

namespace tricrux {
namespace {

Vec3 at(const Vec3& a, const Vec3& b, double t) {
  return Vec3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
Vec3 normal_of(const Triangle& t) { return cross(sub(t.V1, t.V0), sub(t.V2, t.V0)); }
double length(const Vec3& v) { return std::sqrt(dot(v, v)); }
double area(const Triangle& t) { return length(normal_of(t)) / 2; }

// The distance from p to the segment a-b, and where along it (0 to 1) its nearest point lies.
double distance_to_segment(const Vec3& p, const Vec3& a, const Vec3& b, double* along = nullptr) {
  const Vec3 d = sub(b, a);
  double t = dot(sub(p, a), d) / dot(d, d);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  if (along) *along = t;
  return length(sub(p, at(a, b, t)));
}

// Every property split_face promises, for face, cut and the pieces it gave.
void expect_split(const Triangle& face, const std::vector<Segment>& cut,
                  const std::vector<Triangle>& pieces) {
  ASSERT_FALSE(pieces.empty());
  const Vec3 n = normal_of(face);
  const double scale = length(sub(face.V1, face.V0)) + length(sub(face.V2, face.V0)) +
                       std::fabs(face.V0.x) + std::fabs(face.V0.y) + std::fabs(face.V0.z);
  const double tiny = 1e-12 * scale;
  double total = 0;
  std::vector<Vec3> corners;
  for (const Triangle& p : pieces) {
    total += area(p);
    // Its winding, and not flat.
    EXPECT_GT(dot(normal_of(p), n), 0) << p.V0 << " " << p.V1 << " " << p.V2;
    for (const Vec3& v : {p.V0, p.V1, p.V2}) {
      EXPECT_LT(std::fabs(dot(sub(v, face.V0), n)) / length(n), tiny) << "off the plane: " << v;
      corners.push_back(v);
    }
  }
  EXPECT_NEAR(total, area(face), 1e-9 * area(face)) << pieces.size() << " pieces";
  // Corner to corner: every edge of a piece is an edge of the piece beside it, the other way
  // round, or lies on the face's rim.
  const auto key = [](const Vec3& a, const Vec3& b) {
    return std::make_tuple(a.x, a.y, a.z, b.x, b.y, b.z);
  };
  std::set<std::tuple<double, double, double, double, double, double>> edges;
  for (const Triangle& p : pieces) {
    edges.insert(key(p.V0, p.V1));
    edges.insert(key(p.V1, p.V2));
    edges.insert(key(p.V2, p.V0));
  }
  const Vec3 rim[3][2] = {{face.V0, face.V1}, {face.V1, face.V2}, {face.V2, face.V0}};
  for (const Triangle& p : pieces) {
    for (const auto& [a, b] : {std::make_pair(p.V0, p.V1), std::make_pair(p.V1, p.V2), std::make_pair(p.V2, p.V0)}) {
      if (edges.count(key(b, a))) continue;
      bool on_rim = false;
      for (const auto& r : rim) {
        on_rim = on_rim || (distance_to_segment(a, r[0], r[1]) < tiny && distance_to_segment(b, r[0], r[1]) < tiny);
      }
      EXPECT_TRUE(on_rim) << "the edge " << a << " " << b << " has no piece beside it";
    }
  }
  // No two corners all but one, which would make pieces without area.
  for (size_t i = 0; i < corners.size(); ++i) {
    for (size_t j = 0; j < corners.size(); ++j) {
      if (!(corners[i] == corners[j])) {
        EXPECT_GE(l1_distance(corners[i], corners[j]), 1e-9 * scale) << corners[i] << " " << corners[j];
      }
    }
  }
  // The cut along edges: every point of every segment on an edge of a piece, within the
  // snapping's reach: an end is taken up to kSnapDistance, and the way passes points up to
  // kSnapDistance from it in the plane of projection (up to sqrt 3 times that in space).
  for (const Segment& s : cut) {
    for (int k = 0; k <= 10; ++k) {
      const Vec3 p = at(s.P, s.Q, k / 10.0);
      double nearest = HUGE_VAL;
      for (const Triangle& piece : pieces) {
        for (const auto& [a, b] : {std::make_pair(piece.V0, piece.V1), std::make_pair(piece.V1, piece.V2),
                                   std::make_pair(piece.V2, piece.V0)})
          nearest = std::min(nearest, distance_to_segment(p, a, b));
      }
      EXPECT_LT(nearest, 4 * kSnapDistance) << "the cut at " << p << " runs across a piece";
    }
  }
}

// The edges that split_face marks along the cut are those the cut runs along: each point of the
// cut near one of them, and each of them near the cut.
void expect_marked_along_the_cut(const std::vector<Segment>& cut, const std::vector<Triangle>& pieces,
                                 const std::vector<unsigned char>& along) {
  ASSERT_EQ(along.size(), pieces.size());
  std::vector<std::pair<Vec3, Vec3>> marked;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Vec3 c[3] = {pieces[i].V0, pieces[i].V1, pieces[i].V2};
    for (int k = 0; k < 3; ++k) {
      if (along[i] >> k & 1) marked.emplace_back(c[k], c[(k + 1) % 3]);
    }
  }
  for (const Segment& s : cut) {
    if (l1_distance(s.P, s.Q) < 3 * kSnapDistance) continue;  // one point once its ends are taken
    for (int k = 0; k <= 10; ++k) {
      const Vec3 p = at(s.P, s.Q, k / 10.0);
      double nearest = HUGE_VAL;
      for (const auto& [a, b] : marked) nearest = std::min(nearest, distance_to_segment(p, a, b));
      EXPECT_LT(nearest, 4 * kSnapDistance) << "the cut at " << p << " along no marked edge";
    }
  }
  for (const auto& [a, b] : marked) {
    double nearest = HUGE_VAL;
    for (const Segment& s : cut) nearest = std::min(nearest, distance_to_segment(at(a, b, 0.5), s.P, s.Q));
    EXPECT_LT(nearest, 4 * kSnapDistance) << "the edge " << a << " " << b << " is marked, off the cut";
  }
}

std::vector<Triangle> split(const Triangle& face, const std::vector<Segment>& cut, int* left = nullptr) {
  std::vector<Triangle> pieces;
  std::vector<unsigned char> along;
  const int n = split_face(face, cut.data(), static_cast<int>(cut.size()), pieces, &along);
  if (left) *left = n;
  std::vector<Segment> finite;
  for (const Segment& s : cut) {
    if (std::isfinite(s.P.x + s.P.y + s.P.z + s.Q.x + s.Q.y + s.Q.z)) finite.push_back(s);
  }
  if (std::isfinite(area(face)) && area(face) > 0) expect_marked_along_the_cut(finite, pieces, along);
  return pieces;
}

// The exact orientation against integers: coordinates in [0.5, 32), all whole multiples of
// 2^-53, whose orientation 128-bit integers hold exactly. The classic hard cases: points a few
// units in the last place from the line through two others (Kettner and others, 2008), where the
// plain formula's rounding tells the side wrong.
TEST(Trim, TheOrientationIsExact) {
  std::mt19937_64 random(8128);
  std::uniform_real_distribution<double> place(0.5, 32);
  const auto whole = [](double x) { return static_cast<__int128>(std::ldexp(x, 53)); };
  const auto exact = [&](double au, double av, double bu, double bv, double cu, double cv) {
    const __int128 d = (whole(bu) - whole(au)) * (whole(cv) - whole(av)) -
                       (whole(bv) - whole(av)) * (whole(cu) - whole(au));
    return d > 0 ? 1 : d < 0 ? -1 : 0;
  };
  int plain_wrong = 0, on_line = 0;
  for (int round = 0; round < 100000; ++round) {
    const double au = place(random), av = place(random), bu = place(random), bv = place(random);
    // A point of the line, rounded, moved a few units in the last place.
    const double t = std::uniform_real_distribution<double>(-0.5, 1.5)(random);
    double cu = au + (bu - au) * t, cv = av + (bv - av) * t;
    if (!(cu >= 0.5 && cu < 32 && cv >= 0.5 && cv < 32)) continue;
    for (int k = static_cast<int>(random() % 4); k > 0; --k) cu = std::nextafter(cu, random() % 2 ? 0.0 : 64.0);
    for (int k = static_cast<int>(random() % 4); k > 0; --k) cv = std::nextafter(cv, random() % 2 ? 0.0 : 64.0);
    const int expected = exact(au, av, bu, bv, cu, cv);
    ASSERT_EQ(orientation_sign(au, av, bu, bv, cu, cv), expected)
        << std::hexfloat << au << " " << av << " " << bu << " " << bv << " " << cu << " " << cv;
    const double plain = (bu - au) * (cv - av) - (bv - av) * (cu - au);
    plain_wrong += (plain > 0 ? 1 : plain < 0 ? -1 : 0) != expected;
    on_line += expected == 0;
  }
  // The cases are hard ones: the plain formula fails many of them.
  EXPECT_GT(plain_wrong, 1000);
  std::printf("the plain formula wrong in %d of the cases, %d exactly on the line\n", plain_wrong, on_line);
}

const Triangle kFace = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};

struct SplitCase {
  const char* name;
  std::vector<Segment> cut;
  size_t pieces;  // 0: any number
};

const SplitCase kCases[] = {
    {"across_from_edge_to_edge", {{{5, 0, 0}, {0, 5, 0}}}, 3},
    {"from_a_corner_to_the_far_edge", {{{0, 0, 0}, {5, 5, 0}}}, 2},
    {"into_the_face_and_ending_there", {{{5, 0, 0}, {3, 3, 0}}}, 4},
    {"wholly_inside", {{{2, 2, 0}, {4, 3, 0}}}, 0},
    {"two_that_cross", {{{5, 0, 0}, {0, 5, 0}}, {{1, 0, 0}, {2, 6, 0}}}, 0},
    {"a_closed_loop_inside", {{{2, 2, 0}, {5, 2, 0}}, {{5, 2, 0}, {2, 5, 0}}, {{2, 5, 0}, {2, 2, 0}}}, 0},
    {"a_chain_of_short_ones", {{{5, 0, 0}, {4, 1, 0}}, {{4, 1, 0}, {3.5, 2, 0}}, {{3.5, 2, 0}, {0, 4, 0}}}, 0},
    {"ends_near_a_corner_are_taken_onto_it", {{{0.0004, 0.0003, 0}, {5, 5, 0}}}, 2},
    {"ends_near_an_edge_are_taken_onto_it", {{{5, -0.0004, 0}, {0, 5.0003, 0}}}, 3},
    {"along_an_edge", {{{2, 0, 0}, {6, 0, 0}}}, 3},
    {"twice_the_same", {{{5, 0, 0}, {0, 5, 0}}, {{0, 5, 0}, {5, 0, 0}}}, 3},
    {"shorter_than_the_snapping", {{{3, 3, 0}, {3.0004, 3, 0}}}, 3},
};

class Splits : public ::testing::TestWithParam<SplitCase> {};

// Each case as written, and moved far, turned to every axis, and with the face's winding reversed.
TEST_P(Splits, CoverTheFaceAndCarryTheCut) {
  const SplitCase& c = GetParam();
  for (int axis = 0; axis < 3; ++axis) {
    for (bool reversed : {false, true}) {
      for (double far : {0.0, 25000.0}) {
        SCOPED_TRACE("axis " + std::to_string(axis) + (reversed ? " reversed" : "") + " at " + std::to_string(far));
        const auto placed = [&](const Vec3& p) {
          const Vec3 q = axis == 0 ? p : axis == 1 ? Vec3{p.z, p.x, p.y} : Vec3{p.y, p.z, p.x};
          return Vec3{q.x + far, q.y - far, q.z + 0.5 * far};
        };
        Triangle face = {placed(kFace.V0), placed(kFace.V1), placed(kFace.V2)};
        if (reversed) std::swap(face.V1, face.V2);
        std::vector<Segment> cut;
        for (const Segment& s : c.cut) cut.push_back(Segment{placed(s.P), placed(s.Q)});
        int left = -1;
        const std::vector<Triangle> pieces = split(face, cut, &left);
        EXPECT_EQ(left, 0);
        expect_split(face, cut, pieces);
        if (c.pieces) {
          EXPECT_EQ(pieces.size(), c.pieces);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Trim, Splits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Trim, AFaceNoCutCrossesIsItselfAlone) {
  const std::vector<Triangle> pieces = split(kFace, {});
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].V0, kFace.V0);
  EXPECT_EQ(pieces[0].V1, kFace.V1);
  EXPECT_EQ(pieces[0].V2, kFace.V2);
  // Without area, or not finite: not split either.
  const Triangle flat = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  const Triangle broken = {{0, 0, 0}, {std::nan(""), 0, 0}, {0, 1, 0}};
  // NaN where the normal's largest component would still be finite.
  const Triangle broken_z = {{0, 0, 0}, {10, 0, std::nan("")}, {0, 10, 0}};
  const std::vector<Segment> cut = {{{0.5, 0.5, 0.5}, {1, 1, 1}}};
  EXPECT_EQ(split(flat, cut).size(), 1u);
  EXPECT_EQ(split(broken, cut).size(), 1u);
  const std::vector<Segment> across = {{{5, 0, 0}, {0, 5, 0}}, {{1, 0, 0}, {2, 6, 0}}};
  EXPECT_EQ(split(broken_z, across).size(), 1u);
}

TEST(Trim, ACutThatIsNotFiniteIsLeft) {
  int left = 0;
  const std::vector<Segment> cut = {{{std::nan(""), 1, 0}, {0, 5, 0}}, {{5, 0, 0}, {0, 5, 0}}};
  const std::vector<Triangle> pieces = split(kFace, cut, &left);
  EXPECT_EQ(left, 1);
  expect_split(kFace, {cut[1]}, pieces);
}

// Huge coordinates where rounding makes the mesh inconsistent, as the fuzzer found them: each
// segment's crossings put points in, and a budget for each segment that grew with the points
// grew geometrically from segment to segment (4917 pieces, and seconds under the fuzzer's
// instrumentation). One budget for the face keeps the points to what the cut asks.
TEST(Trim, AnInconsistentMeshEndsWithinTheFacesBudget) {
  const double kNaN = std::nan("");
  const std::vector<Vec3> points = {
    {0x0.0p+0, 0x0.0000800570000p-1022, 0x0.0000000000053p-1022},
    {0x1.40000000000f9p+3, 0x0.3000000000000p-1022, 0x0.0p+0},
    {0x1.8585858580000p+390, -0x1.5f5f5f5585878p+864, -0x1.5f5f5f5f55df5p+864},
    {0x1.858585858f5f5p+390, -0x1.cdcdc000004d8p+462, -0x1.cdcdc23232326p+462},
    {-0x1.cdcdcdcdcdcdcp+462, 0x1.cdcdcdcdcdddcp-1010, 0x1.0000000000000p+1},
    {0x0.0000000000024p-1022, 0x0.0004014000000p-1022, -0x1.cdcdcdcdc0000p+462},
    {-0x1.cdcdcdcdcdcdcp+462, 0x0.00000000000dcp-1022, 0x0.0004014000000p-1022},
    {0x0.0000000002440p-1022, 0x0.0401400000000p-1022, -0x1.cdcdcdc000000p+462},
    {-0x1.cdcdcdcdcdcdcp+462, 0x0.000000000dcdcp-1022, 0x0.0401400000000p-1022},
    {-0x1.cdcdcdc000000p+462, -0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdcdcdcdcdcp+462},
    {-0x1.393939393dcdcp-710, -0x1.3939393939393p-710, -0x1.3939393939393p-710},
    {-0x1.3939393939393p-710, -0x1.3939393939393p+458, -0x1.cdcdcdcdcdc1cp+462},
    {0x1.cdcdc5affdcdcp-1010, 0x0.0p+0, 0x0.0004014000000p-1022},
    {-0x1.cdcdcdcdc0000p+462, -0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdce0dcdcdcp+462},
    {0x0.000dcdcdc5affp-1022, 0x1.0000000000000p-1007, 0x0.9741100000000p-1022},
    {0x0.0000000006020p-1022, 0x1.40013fd000000p+2, -0x1.c000000000000p+462},
    {-0x1.cdc0000dcdcdcp+462, -0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdcdc41dcdcp+462},
    {-0x1.39393939393dcp-710, -0x1.3e79393939393p-710, -0x1.3939393939393p-710},
    {-0x1.cdc9393939393p+462, 0x1.cdcdcdc41dcdcp-530, 0x0.00000dcdcdcdcp-1022},
    {-0x1.0131300000000p+977, 0x0.0000000401400p-1022, 0x0.0dcdcdcdcdc00p-1022},
    {-0x1.cdcdcdcdcdc00p+462, -0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdcdcdcdcdcp+462},
    {-0x1.c41dcdcdcdcdcp+462, 0x1.cdcdcdcdcdcdcp-1010, 0x1.0000000000000p-719},
    {0x0.0401400fd0013p-1022, -0x1.cdcdc00000000p+462, -0x1.cdcdcdc0000dcp+462},
    {-0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdcdcdcdc41p+462, 0x0.000000000dcdcp-1022},
    {0x1.3131313130000p-718, -0x1.cdcdcdcdc1cdcp+462, -0x1.cdc5affdcdcdcp+462},
    {0x0.0p+0, 0x0.0401400000000p-1022, -0x1.cdcdcdc000000p+462},
    {0x1.1500009848bdcp-1017, -0x1.cdcdcdcdcdc00p+462, 0x0.0dcdcdc5affdcp-1022},
    {0x0.0p+0, 0x1.4110000000001p-872, 0x0.0000000602000p-1022},
    {0x1.0fd0000130000p-703, -0x1.0000000000040p+449, -0x1.c0000dcdcdcdcp+462},
    {-0x1.cdcdcdcdcdcdcp+462, -0x1.cdcdc41dcdcdcp+462, 0x0.000dcdcdcdcdcp-1022},
    {0x1.3130000000000p-718, -0x1.cdc1cdc131313p+462, kNaN},
    {0x0.0000000dc0000p-1022, 0x0.0010000000000p-1022, 0x1.00000007f0000p-719},
    {-0x1.0401400fd0040p+849, -0x1.5f5f5f5f5f5f5p+864, 0x0.0f5f5f5f5f5f5p-1022},
  };
  const Triangle face = {points[0], points[1], points[2]};
  std::vector<Segment> cut;
  for (size_t k = 3; k + 1 < points.size(); k += 2) cut.push_back(Segment{points[k], points[k + 1]});
  int left = 0;
  const std::vector<Triangle> pieces = split(face, cut, &left);
  EXPECT_FALSE(pieces.empty());
  EXPECT_GT(left, 0);
  // Two pieces a point at most: the corners, the ends, a crossing of each pair, and the few
  // points the face's budget lets crossings put in beyond them.
  const size_t n = cut.size(), most = 3 + 2 * n + n * (n - 1) / 2 + 2 * n + 16;
  EXPECT_LE(pieces.size(), 2 * most);
}

#include "tests/trim/plain_cases.inc"

// The searches that find a point near another, the triangle that holds a point, the pairs of
// segments that cross and the points along a segment give what the plain scans over every point,
// triangle and pair gave: each case's pieces, bit for bit (their count, the segments left, and a
// digest of every coordinate and bit along the cut, as the scans made them).
TEST(Trim, TheSearchesGiveThePlainScansPieces) {
  struct Expected {
    size_t pieces;
    int left;
    std::uint64_t digest;
  };
  const Expected expected[] = {
    {110, 0, 0x8c23e2a8df0f2cfbULL},
    {669, 0, 0x9e864cbe94c48426ULL},
    {60, 0, 0x84683915c5690c88ULL},
    {382, 0, 0x3354108972d6d8eeULL},
    {59, 0, 0xa29f630438f33769ULL},
    {623, 0, 0x69f25abac7bf6563ULL},
    {11, 0, 0xa1243945d0ccca39ULL},
    {90, 0, 0xd986eb037405c1c3ULL},
    {241, 0, 0x270ab93c656f8015ULL},
    {629, 0, 0x8d8065f28d2524a6ULL},
    {30, 0, 0xef2f879859538a43ULL},
    {44, 0, 0xce44b741d542b128ULL},
    {284, 0, 0x3809b88352d95086ULL},
    {349, 0, 0xc6d203f14602a4edULL},
    {77, 0, 0x0d21a2fa7e25dc0fULL},
    {251, 0, 0xeb15a196d4c335a9ULL},
    {15, 0, 0xa7fd5dc4b9baea04ULL},
    {979, 0, 0x159857a99499bb33ULL},
    {92, 0, 0x6acc3d5ee38ffa01ULL},
    {239, 0, 0x9114e35cb3946f2bULL},
    {442, 0, 0x92bf998eed775af9ULL},
    {43, 0, 0xe628cea94cf02f4aULL},
    {50, 0, 0x8c47eecb27447512ULL},
    {169, 0, 0xfe68b2694e4fecbeULL},
    {896, 0, 0x8535dbae76a5393bULL},
    {456, 0, 0xda16c82e5a0f3e0bULL},
    {75, 0, 0xb322b63b588f4483ULL},
    {253, 0, 0x43026c93025b317bULL},
    {23, 0, 0xf95150d85509df5eULL},
    {519, 0, 0x10bd64e35f2fd0e1ULL},
    {11, 0, 0x6b6f4959e37b1405ULL},
    {40, 0, 0xd049450d036aeb44ULL},
    {15, 0, 0xaa8406cf2cefb5b6ULL},
    {61, 0, 0x388d66387c2fd3f8ULL},
    {21, 0, 0x93815fb7795e9ce0ULL},
    {206, 0, 0x4c45ec2e7f639896ULL},
    {25, 0, 0xe78d6a7ac01e2c3eULL},
    {393, 0, 0x9f608bd8e1f7de6cULL},
    {50, 0, 0x166deff9a781be3dULL},
    {306, 0, 0xe4ee2b6a51088137ULL},
    {1186, 0, 0xee842f3103a4e36fULL},
    {938, 0, 0x31dbc0ba2b45fc81ULL},
    {87, 0, 0x3360face0c602535ULL},
    {47, 0, 0x83cd658cb1d5c863ULL},
    {902, 0, 0x11f7ab66f6041cbbULL},
    {669, 0, 0x71e15507374a7ff0ULL},
    {51, 0, 0xba3b3a68548c5f51ULL},
    {201, 0, 0x949296aed864895dULL},
  };
  const std::vector<PlainCase> cases = plain_cases();
  ASSERT_EQ(cases.size(), sizeof expected / sizeof expected[0]);
  for (size_t k = 0; k < cases.size(); ++k) {
    std::vector<Triangle> pieces;
    std::vector<unsigned char> along;
    const int left = split_face(cases[k].face, cases[k].cut.data(), static_cast<int>(cases[k].cut.size()), pieces, &along);
    EXPECT_EQ(pieces.size(), expected[k].pieces) << "case " << k;
    EXPECT_EQ(left, expected[k].left) << "case " << k;
    EXPECT_EQ(digest(pieces, along), expected[k].digest) << "case " << k;
  }
}

// The point of face at (a, b) of its edges from V0 (each in [0, 1]), folded into the face where
// a + b > 1.
Vec3 within(const Triangle& face, double a, double b) {
  if (a + b > 1) a = 1 - a, b = 1 - b;
  return Vec3{face.V0.x + (face.V1.x - face.V0.x) * a + (face.V2.x - face.V0.x) * b,
              face.V0.y + (face.V1.y - face.V0.y) * a + (face.V2.y - face.V0.y) * b,
              face.V0.z + (face.V1.z - face.V0.z) * a + (face.V2.z - face.V0.z) * b};
}

// n segments, each of the kind pick() tells (0, 1 or 2): from an edge to an edge, from an edge
// to a point inside, between two points inside.
template <typename Pick, typename OnEdge, typename Inside>
std::vector<Segment> mixed_cut(int n, Pick&& pick, OnEdge&& on_edge, Inside&& inside) {
  std::vector<Segment> cut;
  for (int k = 0; k < n; ++k) {
    switch (pick()) {
      case 0: cut.push_back({on_edge(), on_edge()}); break;
      case 1: cut.push_back({on_edge(), inside()}); break;
      default: cut.push_back({inside(), inside()}); break;
    }
  }
  return cut;
}

// Random faces of every shape and size, cut by chords between points of their edges and by
// segments inside them, a few at once.
TEST(Trim, RandomCutsOfRandomFaces) {
  std::mt19937 random(1123);
  std::uniform_real_distribution<double> unit(-1, 1), fraction(0, 1);
  for (int round = 0; round < 2000; ++round) {
    const double size = std::pow(10.0, 1 + 2 * fraction(random));
    const Vec3 origin = {unit(random) * 1000, unit(random) * 1000, unit(random) * 1000};
    const auto point = [&] {
      return Vec3{origin.x + unit(random) * size, origin.y + unit(random) * size, origin.z + unit(random) * size};
    };
    const Triangle face = {point(), point(), point()};
    if (area(face) < 1e-2 * size * size) continue;  // slivers are cut elsewhere
    const Vec3 corners[3] = {face.V0, face.V1, face.V2};
    const auto on_edge = [&] {
      const int e = static_cast<int>(random() % 3);
      return at(corners[e], corners[(e + 1) % 3], fraction(random));
    };
    const auto inside = [&] {
      const double a = fraction(random);
      return within(face, a, fraction(random));
    };
    const int n = 1 + static_cast<int>(random() % 12);
    const std::vector<Segment> cut = mixed_cut(n, [&] { return random() % 3; }, on_edge, inside);
    SCOPED_TRACE("round " + std::to_string(round));
    int left = -1;
    const std::vector<Triangle> pieces = split(face, cut, &left);
    EXPECT_EQ(left, 0);
    expect_split(face, cut, pieces);
    if (::testing::Test::HasFailure()) {
      std::printf("face %a %a %a  %a %a %a  %a %a %a\n", face.V0.x, face.V0.y, face.V0.z, face.V1.x, face.V1.y, face.V1.z, face.V2.x, face.V2.y, face.V2.z);
      for (const Segment& s : cut) std::printf("cut %a %a %a  %a %a %a\n", s.P.x, s.P.y, s.P.z, s.Q.x, s.Q.y, s.Q.z);
      break;
    }
  }
}

// Faces and cuts on a grid of whole and half units, as parts are drawn: cuts through corners,
// along edges, through one another's ends and along one another, where only exact decisions
// hold.
TEST(Trim, CutsOnAGridOfAFace) {
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    const auto grid = [&](int n) { return static_cast<double>(static_cast<int>(random() % (2 * n + 1)) - n) / 2; };
    const Triangle face = {{grid(8), grid(8), 0}, {grid(8), grid(8), 0}, {grid(8), grid(8), 0}};
    if (area(face) < 1) continue;
    // Grid points inside the face or on its rim.
    const auto on_face = [&](const Vec3& p) {
      const auto side = [](const Vec3& a, const Vec3& b, const Vec3& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      };
      const double s0 = side(face.V0, face.V1, p), s1 = side(face.V1, face.V2, p), s2 = side(face.V2, face.V0, p);
      return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
    };
    std::vector<Vec3> points;
    for (int tries = 0; tries < 400 && points.size() < 12; ++tries) {
      const Vec3 p = {grid(8), grid(8), 0};
      if (on_face(p)) points.push_back(p);
    }
    if (points.size() < 2) continue;
    std::vector<Segment> cut;
    const int n = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < n; ++k) {
      const Vec3 a = points[random() % points.size()], b = points[random() % points.size()];
      if (!(a == b)) cut.push_back({a, b});
    }
    SCOPED_TRACE("round " + std::to_string(round));
    int left = -1;
    const std::vector<Triangle> pieces = split(face, cut, &left);
    EXPECT_EQ(left, 0);
    expect_split(face, cut, pieces);
    if (::testing::Test::HasFailure()) break;
  }
}

// One large face under the studs of a plate, as LDraw draws them (sixteen points on each circle,
// on one circle four at a time), with chords across it all that cross many of them: hundreds of
// segments on one face, each chord laid through a cavity of many triangles.
TEST(Trim, StudsAndChordsOnOneLargeFace) {
  const Triangle face = {{-130, 0, -130}, {130, 0, -130}, {0, 0, 150}};
  std::vector<Segment> cut;
  constexpr double kPi = 3.14159265358979323846;
  for (int i = -2; i <= 2; ++i) {
    for (int j = -3; j <= 1; ++j) {
      const Vec3 centre = {20.0 * i, 0, 20.0 * j};
      for (int k = 0; k < 16; ++k) {
        const double a = 2 * kPi * k / 16, b = 2 * kPi * (k + 1) / 16;
        cut.push_back({{centre.x + 6 * std::cos(a), 0, centre.z + 6 * std::sin(a)},
                       {centre.x + 6 * std::cos(b), 0, centre.z + 6 * std::sin(b)}});
      }
    }
  }
  for (int k = 0; k < 6; ++k) {
    cut.push_back({{-60.0 + 3 * k, 0, -75.0}, {50.0 - 7 * k, 0, 35.0}});
    cut.push_back({{-55.0, 0, -70.0 + 19 * k}, {55.0, 0, -50.0 + 11 * k}});
  }
  int left = -1;
  const std::vector<Triangle> pieces = split(face, cut, &left);
  EXPECT_EQ(left, 0);
  EXPECT_GT(pieces.size(), cut.size());
  expect_split(face, cut, pieces);
}

// Many segments on one face, up to eighty, with ends on its edges and inside it, on a grid of
// eighths (where ends fall on other segments and on one another's lines) and off it: laid one by
// one, each segment meets ends of later ones that fall beside it within kSnapDistance, and
// later ones start beside it; every one is laid all the same.
TEST(Trim, ManySegmentsOnAFaceAreAllLaid) {
  std::mt19937_64 bits(20261220);
  const auto unit = [&] { return static_cast<double>(bits() >> 11) * 0x1p-53; };  // [0, 1)
  for (int round = 0; round < 160; ++round) {
    const bool grid = round % 2 == 1;
    const auto snap = [&](double v, double step) { return grid ? std::round(v / step) * step : v; };
    const Triangle face = {{snap(20 * unit() - 10, 0.25), snap(20 * unit() - 10, 0.25), 0.3 * unit()},
                           {snap(20 * unit() - 10, 0.25), snap(20 * unit() - 10, 0.25), 0.1},
                           {snap(20 * unit() - 10, 0.25), snap(20 * unit() - 10, 0.25), -0.2}};
    if (area(face) < 1) continue;
    const Vec3 corners[3] = {face.V0, face.V1, face.V2};
    const auto on_edge = [&] {
      const int e = static_cast<int>(bits() % 3);
      return at(corners[e], corners[(e + 1) % 3], snap(unit(), 0.125));
    };
    const auto inside = [&] {
      const double a = snap(unit(), 0.125);
      return within(face, a, snap(unit(), 0.125));
    };
    const std::vector<Segment> cut = mixed_cut(2 + round % 79, [&] { return bits() % 3; }, on_edge, inside);
    SCOPED_TRACE("round " + std::to_string(round));
    int left = -1;
    const std::vector<Triangle> pieces = split(face, cut, &left);
    EXPECT_EQ(left, 0);
    if (round % 40 == 0) expect_split(face, cut, pieces);
    if (::testing::Test::HasFailure()) break;
  }
}

// Segments side by side across one face from rim to rim, as walls standing across it cut it,
// and a few across them all: each segment goes in beside the last, crossing only the few
// triangles between them.
TEST(Trim, SegmentsSideBySideAcrossOneFace) {
  const Triangle face = {{-200, 0, -250}, {200, 0, -250}, {200, 0, 250}};
  std::vector<Segment> cut;
  for (int i = 0; i < 300; ++i) {
    const double x = -199.5 + 399.0 * i / 299 + 0.013;
    cut.push_back({{x, 0, -250}, {x, 0, -250 + 500 * (x + 200) / 400}});
  }
  for (int k = 0; k < 3; ++k) cut.push_back({{-150.0 + 40 * k, 0, -250}, {200, 0, 100.0 - 70 * k}});
  int left = -1;
  const std::vector<Triangle> pieces = split(face, cut, &left);
  EXPECT_EQ(left, 0);
  EXPECT_GT(pieces.size(), 2 * cut.size());
  expect_split(face, cut, pieces);
}

}  // namespace
}  // namespace tricrux
