// The winding number by a tree of the model's faces (Barill, Dickson, Schmidt, Levin and Jacobson,
// 2018): a part of the model far from the point counts by the first three terms of the kernel's
// Taylor expansion about the part's centre, with the part's dipole (the sum of its faces' area
// vectors), their first moment and their second about that centre; near parts, face by face,
// exactly. So a point costs about the logarithm of the faces rather than all of them.
//
// Why the approximation is safe for telling inside from outside: a part of radius r seen from d
// away subtends a solid angle of at most pi r^2 / (d - r)^2, and the three terms leave an error
// of order (r / d)^3 of that; with d > 2 r (kFar, the authors' choice for this order) every part
// is within a small fraction of its own angle, and the parts a point sees are few: the sum stays
// within a few thousandths of the exact one on the program's real pairs and within 0.02 on the
// tests' spheres and soups (they measure it), where the exact is near 0 or 1, far from the 0.5
// that divides. Points within the snapping of a surface, where the two may differ, the exact sum
// would not settle either. Every operation is + - * / or a square root, in a fixed order: the
// same bits everywhere.
//
// The near faces' angles are summed as the argument of a product: each face's half angle is
// the argument of denominator + i numerator in van Oosterom and Strackee's formula, so their sum
// is the argument of the product of those, with the turns counted as the product goes round
// (an arctangent for the whole leaf walk, not one a face; see Turns).
#include "trim/trim.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tricrux {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFar = 2.0;   // a part counts by its expansion beyond kFar times its radius
constexpr int kLeaf = 6;       // faces a leaf holds at most
constexpr int kExactRadius = 256;  // parts of more faces take their radius from their halves

Vec3 centroid(const Triangle& t) {
  return Vec3{((t.V0.x + t.V1.x) + t.V2.x) / 3, ((t.V0.y + t.V1.y) + t.V2.y) / 3,
              ((t.V0.z + t.V1.z) + t.V2.z) / 3};
}

double length(const Vec3& v) { return std::sqrt(dot(v, v)); }

// What the parts sum of each face, found once: its centre, its normal (the cross product of
// its edges) and its area.
struct Face {
  Vec3 centre, normal;
  double area;
};

// A node's first moment in full, F[3 j + k] = the sum of area vector j times (face's centre -
// centre) k, which its parent's moments are shifted from.
using FullMoment = std::array<double, 9>;

// The moments of a node about its centre: of its faces directly in a leaf; in a part of more, of
// its two halves shifted to its centre (d = half's centre - centre; the second moments of a face
// about a point are those about another plus the shift's terms):
//   F_jk(c) = F_jk(c') + N_j d_k,  H_j,kl(c) = H_j,kl(c') + F_jk(c') d_l + F_jl(c') d_k + N_j d_k d_l.
void leaf_moments(const WindingTree& tree, const std::vector<Face>& faces, int first, int count,
                  const Vec3& centre, FullMoment& full, double* third) {
  full.fill(0);
  std::fill(third, third + 18, 0.0);
  for (int k = first; k < first + count; ++k) {
    const int i = tree.order[static_cast<size_t>(k)];
    const Triangle& t = tree.triangles[i];
    const double sign = tree.fronts[i] > 0 ? 0.5 : tree.fronts[i] < 0 ? -0.5 : 0.0;
    const Face& f = faces[static_cast<size_t>(i)];
    const double n[3] = {sign * f.normal.x, sign * f.normal.y, sign * f.normal.z};
    const Vec3 g = sub(f.centre, centre);
    const double gk[3] = {g.x, g.y, g.z};
    for (int j = 0; j < 3; ++j) {
      for (int e = 0; e < 3; ++e) full[3 * j + e] += n[j] * gk[e];
    }
    // A triangle's second moment about the centre, per area: (a a^T + b b^T + c c^T + s s^T) / 12,
    // a, b, c its corners less the centre and s their sum.
    const Vec3 a = sub(t.V0, centre), b = sub(t.V1, centre), c = sub(t.V2, centre);
    const Vec3 sum = {(a.x + b.x) + c.x, (a.y + b.y) + c.y, (a.z + b.z) + c.z};
    const auto second = [&](double Vec3::*u, double Vec3::*v) {
      return (((a.*u * a.*v + b.*u * b.*v) + c.*u * c.*v) + sum.*u * sum.*v) / 12;
    };
    const double q[6] = {second(&Vec3::x, &Vec3::x), second(&Vec3::y, &Vec3::y), second(&Vec3::z, &Vec3::z),
                         second(&Vec3::x, &Vec3::y), second(&Vec3::y, &Vec3::z), second(&Vec3::z, &Vec3::x)};
    for (int j = 0; j < 3; ++j) {
      for (int e = 0; e < 6; ++e) third[6 * j + e] += n[j] * q[e];
    }
  }
}

// The pairs (k, l) of the six second-moment entries xx, yy, zz, xy, yz, zx.
constexpr int kPairK[6] = {0, 1, 2, 0, 1, 2}, kPairL[6] = {0, 1, 2, 1, 2, 0};

void shifted_moments(const WindingTree::Node& half, const FullMoment& half_full, const Vec3& centre,
                     FullMoment& full, double* third) {
  const Vec3 shift = sub(half.centre, centre);
  const double d[3] = {shift.x, shift.y, shift.z}, n[3] = {half.dipole.x, half.dipole.y, half.dipole.z};
  for (int j = 0; j < 3; ++j) {
    for (int e = 0; e < 3; ++e) full[3 * j + e] += half_full[3 * j + e] + n[j] * d[e];
    for (int e = 0; e < 6; ++e) {
      const int k = kPairK[e], l = kPairL[e];
      third[6 * j + e] += ((half.third[6 * j + e] + half_full[3 * j + k] * d[l]) + half_full[3 * j + l] * d[k]) +
                          n[j] * d[k] * d[l];
    }
  }
}

// What a part sums, kept while the tree is built: its faces' area, their centres weighted by it
// and plain (for a part without area), and its first moment in full.
struct PartSums {
  double area;
  Vec3 weighted, plain;
  FullMoment full;
};

Vec3 plus(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }

// The radius about centre that holds every corner of a part's faces. (Found from the corners for
// parts of up to kExactRadius faces: a bound from the halves' radii is cheaper to build, but at
// every level it costs the queries more than it saves, opening parts that lie beyond it. Above,
// the bound: the largest parts are opened by nearly every point wherever their rims lie, and
// a level of the exact radius costs a pass over all the corners.)
// (The largest square, then its root: the root is correctly rounded and never decreasing, so
// that this is the largest of the lengths to the bit.)
double part_radius(const WindingTree& tree, int first, int count, const Vec3& centre) {
  double square = 0;
  for (int k = first; k < first + count; ++k) {
    const Triangle& t = tree.triangles[tree.order[static_cast<size_t>(k)]];
    for (const Vec3* v : {&t.V0, &t.V1, &t.V2}) {
      const Vec3 r = sub(*v, centre);
      square = std::max(square, dot(r, r));
    }
  }
  return std::sqrt(square);
}

// The parts are split top down, at the median of their faces' centres, and summed bottom up: a
// part's dipole, centre and moments from its two halves'.
int build(WindingTree& tree, const std::vector<Face>& faces, int first, int count, PartSums& sums) {
  const int index = static_cast<int>(tree.nodes.size());
  tree.nodes.push_back(WindingTree::Node{});
  WindingTree::Node node{};
  node.first = first, node.count = count, node.left = -1, node.right = -1;
  if (count > kLeaf) {
    // Split at the median along the axis where the faces' centres spread furthest.
    Vec3 low = faces[static_cast<size_t>(tree.order[static_cast<size_t>(first)])].centre, high = low;
    for (int k = first; k < first + count; ++k) {
      const Vec3& c = faces[static_cast<size_t>(tree.order[static_cast<size_t>(k)])].centre;
      low = Vec3{std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
      high = Vec3{std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
    }
    const Vec3 spread = sub(high, low);
    const int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    const auto key = [&](int i) { return coord(faces[static_cast<size_t>(i)].centre, axis); };
    auto begin = tree.order.begin() + first, end = begin + count, middle = begin + count / 2;
    // Ties by index, so that each half holds the same faces whatever the library's own order
    // (which a leaf then sorts away).
    std::nth_element(begin, middle, end, [&](int a, int b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
    PartSums left, right;
    node.left = build(tree, faces, first, count / 2, left);
    node.right = build(tree, faces, first + count / 2, count - count / 2, right);
    const WindingTree::Node &l = tree.nodes[static_cast<size_t>(node.left)], &r = tree.nodes[static_cast<size_t>(node.right)];
    node.dipole = plus(l.dipole, r.dipole);
    sums.area = left.area + right.area;
    sums.weighted = plus(left.weighted, right.weighted);
    sums.plain = plus(left.plain, right.plain);
    node.centre = sums.area > 0 ? Vec3{sums.weighted.x / sums.area, sums.weighted.y / sums.area, sums.weighted.z / sums.area}
                                : Vec3{sums.plain.x / count, sums.plain.y / count, sums.plain.z / count};
    node.radius = count > kExactRadius
                      ? std::max(length(sub(l.centre, node.centre)) + l.radius, length(sub(r.centre, node.centre)) + r.radius)
                      : part_radius(tree, first, count, node.centre);
    sums.full.fill(0);
    shifted_moments(l, left.full, node.centre, sums.full, node.third);
    shifted_moments(r, right.full, node.centre, sums.full, node.third);
  } else {
    // Its faces by index: the order that its sums and its faces' product take, the same with
    // every library's nth_element.
    std::sort(tree.order.begin() + first, tree.order.begin() + first + count);
    // The part's dipole and centre (weighted by area; the plain mean where it has none).
    Vec3 dipole{0, 0, 0}, weighted{0, 0, 0}, plain{0, 0, 0};
    double area = 0;
    for (int k = first; k < first + count; ++k) {
      const int i = tree.order[static_cast<size_t>(k)];
      const Face& f = faces[static_cast<size_t>(i)];
      const Vec3& n = f.normal;
      const double a = f.area;
      const double sign = tree.fronts[i] > 0 ? 0.5 : tree.fronts[i] < 0 ? -0.5 : 0.0;
      dipole = Vec3{dipole.x + sign * n.x, dipole.y + sign * n.y, dipole.z + sign * n.z};
      const Vec3& c = f.centre;
      weighted = Vec3{weighted.x + a * c.x, weighted.y + a * c.y, weighted.z + a * c.z};
      plain = Vec3{plain.x + c.x, plain.y + c.y, plain.z + c.z};
      area += a;
    }
    node.dipole = dipole;
    sums.area = area, sums.weighted = weighted, sums.plain = plain;
    node.centre = area > 0 ? Vec3{weighted.x / area, weighted.y / area, weighted.z / area}
                           : Vec3{plain.x / count, plain.y / count, plain.z / count};
    node.radius = part_radius(tree, first, count, node.centre);
    leaf_moments(tree, faces, first, count, node.centre, sums.full, node.third);
  }
  for (int e = 0; e < 6; ++e) {
    const int k = kPairK[e], l = kPairL[e];
    node.moment[e] = k == l ? sums.full[3 * k + k] : (sums.full[3 * k + l] + sums.full[3 * l + k]) / 2;
  }
  // h[6 j + e]: H_j,kl with e the pair kl in xx, yy, zz, xy, yz, zx.
  const double* h = node.third;
  const double cubic[10] = {h[0], h[7], h[14], 2 * h[3] + h[6], 2 * h[5] + h[12], 2 * h[9] + h[1],
                            2 * h[10] + h[13], 2 * h[17] + h[2], 2 * h[16] + h[8], 2 * ((h[4] + h[11]) + h[15])};
  std::copy(cubic, cubic + 10, node.cubic);
  node.traces = Vec3{2 * ((h[0] + h[9]) + h[17]) + ((h[0] + h[1]) + h[2]),
                     2 * ((h[3] + h[7]) + h[16]) + ((h[6] + h[7]) + h[8]),
                     2 * ((h[5] + h[10]) + h[14]) + ((h[12] + h[13]) + h[14])};
  tree.nodes[static_cast<size_t>(index)] = node;
  return index;
}

}  // namespace

void build_winding_tree(const Triangle* triangles, const Orientation* fronts, int count,
                        WindingTree& tree) {
  tree = WindingTree{};
  tree.triangles = triangles;
  tree.fronts = fronts;
  if (count == 0) return;
  // Faces that are not finite go to the exact sum of the root, never to a dipole.
  std::vector<Face> faces(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Triangle& t = triangles[i];
    const Vec3 c = centroid(t);
    if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)) {
      const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
      faces[static_cast<size_t>(i)] = Face{c, n, length(n) / 2};
      tree.order.push_back(i);
    } else {
      tree.loose.push_back(i);
    }
  }
  PartSums sums;
  // (Every leaf but a root alone holds two faces or more, so the parts are fewer than the faces.)
  tree.nodes.reserve(tree.order.size());
  if (!tree.order.empty()) build(tree, faces, 0, static_cast<int>(tree.order.size()), sums);
  const size_t n = tree.order.size();
  tree.corners.resize(9 * n);
  tree.signs.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const int i = tree.order[k];
    const Triangle& t = triangles[i];
    const double values[9] = {t.V0.x, t.V0.y, t.V0.z, t.V1.x, t.V1.y, t.V1.z, t.V2.x, t.V2.y, t.V2.z};
    for (int c = 0; c < 9; ++c) tree.corners[static_cast<size_t>(c) * n + k] = values[c];
    tree.signs[k] = fronts[i] > 0 ? 1.0 : fronts[i] < 0 ? -1.0 : 0.0;
  }
}

namespace {

// The half angles of the near faces as the argument of a product z, with the whole turns it has
// gone round: the sum is arg z + 2 pi turns. arg z is taken in (-pi, pi], z "above" where its
// argument lies in (0, pi] (imaginary part positive, or 0 with the real part negative). Each
// factor w's argument b lies in (-pi, pi] too, so arg z + b lies in (-2 pi, 2 pi]: with both
// above it passes pi exactly where the product is not above (a turn more), with neither above
// it passes -pi exactly where the product is (a turn less), and with one of each it cannot pass
// either. Why rounding cannot count a turn wrong: the product's imaginary part is
// re z im w + im z re w, whose two terms have one sign wherever the product lies near the
// positive real axis with both (or neither) above, so its sign is exact there; where the terms
// differ in sign the product lies near the negative real axis, and there a turn more with the
// argument near -pi and one less near pi are the same sum.
struct Turns {
  double re = 1, im = 0;
  int turns = 0;
  bool z_above = false;  // above(re, im), kept from the last product
  static bool above(double re, double im) { return im > 0 || (im == 0 && re < 0); }
  void times(double wre, double wim) {
    const bool w_above = above(wre, wim);
    const double r = re * wre - im * wim, i = re * wim + im * wre;
    re = r, im = i;
    const bool now_above = above(re, im);
    if (z_above && w_above && !now_above) ++turns;
    if (!z_above && !w_above && now_above) --turns;
    z_above = now_above;
    // Kept within range by powers of two, which change no bit of the argument (but may take a
    // tiny part to 0, so the side is looked at again then).
    const double size = std::fabs(re) + std::fabs(im);
    if (size > 0x1p+400) re *= 0x1p-400, im *= 0x1p-400, z_above = above(re, im);
    if (size < 0x1p-400 && size > 0) re *= 0x1p+400, im *= 0x1p+400, z_above = above(re, im);
  }
  double angle() const {  // arg z + 2 pi turns
    const double arg = im == 0 ? (re < 0 ? kPi : 0.0) : portable_atan2(im, re);
    return arg + 2 * kPi * turns;
  }
};

}  // namespace

double tree_winding_number(const WindingTree& tree, const Vec3& p) {
  double sum = 0;
  for (int i : tree.loose) {
    if (tree.fronts[i] != 0) sum += tree.fronts[i] > 0 ? solid_angle(p, tree.triangles[i]) : -solid_angle(p, tree.triangles[i]);
  }
  if (tree.nodes.empty()) return sum / (4 * kPi);
  Turns near;
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const WindingTree::Node& node = tree.nodes[static_cast<size_t>(stack[--top])];
    const Vec3 r = sub(node.centre, p);
    const double d2 = dot(r, r), d = std::sqrt(d2);
    if (d > kFar * node.radius) {
      // f(x) = (x - p) / |x - p|^3 about the centre (r = centre - p): f(r) . N, then its first
      // derivative (I - 3 r r^T / |r|^2) / |r|^3 against the first moment, then half its second,
      // (-3 (d_jk r_l + d_jl r_k + d_kl r_j) / |r|^2 + 15 r_j r_k r_l / |r|^4) / |r|^3, against
      // the second moment H_j,kl.
      const double* m = node.moment;
      const double trace = (m[0] + m[1]) + m[2];
      const double rmr = ((r.x * r.x * m[0] + r.y * r.y * m[1]) + r.z * r.z * m[2]) +
                         2 * ((r.x * r.y * m[3] + r.y * r.z * m[4]) + r.z * r.x * m[5]);
      const double* c = node.cubic;
      const double xx = r.x * r.x, yy = r.y * r.y, zz = r.z * r.z;
      const double cubic = ((c[0] * xx * r.x + c[1] * yy * r.y) + c[2] * zz * r.z) +
                           ((c[3] * xx * r.y + c[4] * xx * r.z) + (c[5] * yy * r.x + c[6] * yy * r.z)) +
                           ((c[7] * zz * r.x + c[8] * zz * r.y) + c[9] * r.x * r.y * r.z);
      const double order2 = 0.5 * (-3 * dot(node.traces, r) / d2 + 15 * cubic / (d2 * d2));
      sum += ((dot(node.dipole, r) + (trace - 3 * rmr / d2)) + order2) / (d2 * d);
      continue;
    }
    if (node.left < 0 || top + 2 > 128) {
      // A few faces at a time, each one's numerator and denominator in a loop of its own that
      // the compiler may do in lanes (the same operations, in the same order, for each face),
      // then taken into the product in order.
      constexpr int kBatch = 4;
      const size_t n = tree.signs.size();
      const double* const x = tree.corners.data();
      for (int k0 = node.first; k0 < node.first + node.count; k0 += kBatch) {
        const int m = std::min(kBatch, node.first + node.count - k0);
        double numerators[kBatch], denominators[kBatch];
        for (int j = 0; j < m; ++j) {
          const size_t k = static_cast<size_t>(k0 + j);
          const double ax = x[k] - p.x, ay = x[n + k] - p.y, az = x[2 * n + k] - p.z;
          const double bx = x[3 * n + k] - p.x, by = x[4 * n + k] - p.y, bz = x[5 * n + k] - p.z;
          const double cx = x[6 * n + k] - p.x, cy = x[7 * n + k] - p.y, cz = x[8 * n + k] - p.z;
          const double la = std::sqrt((ax * ax + ay * ay) + az * az), lb = std::sqrt((bx * bx + by * by) + bz * bz),
                       lc = std::sqrt((cx * cx + cy * cy) + cz * cz);
          // a . (b x c), and the denominator, as solid_angle forms them.
          numerators[j] = (ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz)) + az * (bx * cy - by * cx);
          const double ab = (ax * bx + ay * by) + az * bz, ac = (ax * cx + ay * cy) + az * cz,
                       bc = (bx * cx + by * cy) + bz * cz;
          denominators[j] = ((la * lb * lc + ab * lc) + ac * lb) + bc * la;
        }
        for (int j = 0; j < m; ++j) {
          const double sign = tree.signs[static_cast<size_t>(k0 + j)];
          // No front, or on the plane: no angle (as solid_angle gives).
          if (sign == 0 || numerators[j] == 0) continue;
          near.times(denominators[j], sign * numerators[j]);
        }
      }
      continue;
    }
    stack[top++] = node.right;
    stack[top++] = node.left;
  }
  return (sum + 2 * near.angle()) / (4 * kPi);
}

}  // namespace tricrux
