// The winding number by a tree of the model's faces (Barill, Dickson, Schmidt, Levin and Jacobson,
// 2018): a part of the model far from the point counts by its dipole, the sum of its faces' area
// vectors placed at their centre; near ones, face by face, exactly. So a point costs about the
// logarithm of the faces rather than all of them.
//
// Why the approximation is safe for telling inside from outside: a part of radius r seen from d
// away subtends a solid angle of at most pi r^2 / (d - r)^2, and its dipole's error is of order
// (r / d) of that; with d > 3 r (kFar) every part is within a small fraction of its own angle,
// and the parts a point sees are few: the sum stays within a few hundredths of the exact one
// (the tests measure it) where the exact is near 0 or 1, far from the 0.5 that divides. Points
// within the snapping of a surface, where the two may differ, the exact sum would not settle
// either. Every operation is + - * / or a square root, in a fixed order: the same bits everywhere.
#include "trim/trim.h"

#include <algorithm>
#include <cmath>

namespace tricrux {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFar = 3.0;   // a part counts by its dipole beyond kFar times its radius
constexpr int kLeaf = 2;       // faces a leaf holds at most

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

int build(WindingTree& tree, const std::vector<Face>& faces, int first, int count) {
  const int index = static_cast<int>(tree.nodes.size());
  tree.nodes.push_back(WindingTree::Node{});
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
  const Vec3 centre = area > 0 ? Vec3{weighted.x / area, weighted.y / area, weighted.z / area}
                               : Vec3{plain.x / count, plain.y / count, plain.z / count};
  double radius = 0;
  for (int k = first; k < first + count; ++k) {
    const Triangle& t = tree.triangles[tree.order[static_cast<size_t>(k)]];
    for (const Vec3* v : {&t.V0, &t.V1, &t.V2}) radius = std::max(radius, length(sub(*v, centre)));
  }
  WindingTree::Node node{centre, radius, dipole, first, count, -1, -1};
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
    // Ties by index, so that the order is one whatever the sort's own.
    std::nth_element(begin, middle, end, [&](int a, int b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
    node.left = build(tree, faces, first, count / 2);
    node.right = build(tree, faces, first + count / 2, count - count / 2);
  }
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
  if (!tree.order.empty()) build(tree, faces, 0, static_cast<int>(tree.order.size()));
}

double tree_winding_number(const WindingTree& tree, const Vec3& p) {
  double sum = 0;
  for (int i : tree.loose) {
    if (tree.fronts[i] != 0) sum += tree.fronts[i] > 0 ? solid_angle(p, tree.triangles[i]) : -solid_angle(p, tree.triangles[i]);
  }
  if (tree.nodes.empty()) return sum / (4 * kPi);
  int stack[128];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const WindingTree::Node& node = tree.nodes[static_cast<size_t>(stack[--top])];
    const Vec3 r = sub(node.centre, p);
    const double d = length(r);
    if (d > kFar * node.radius) {
      sum += dot(node.dipole, r) / (d * d * d);
      continue;
    }
    if (node.left < 0 || top + 2 > 128) {
      for (int k = node.first; k < node.first + node.count; ++k) {
        const int i = tree.order[static_cast<size_t>(k)];
        if (tree.fronts[i] == 0) continue;
        const double omega = solid_angle(p, tree.triangles[i]);
        sum = tree.fronts[i] > 0 ? sum + omega : sum - omega;
      }
      continue;
    }
    stack[top++] = node.right;
    stack[top++] = node.left;
  }
  return sum / (4 * kPi);
}

}  // namespace tricrux
