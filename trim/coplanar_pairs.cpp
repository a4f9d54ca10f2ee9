// The faces of two models that lie in one plane and overlap: the pairs that the pair test sends
// down its coplanar path (A's points within its tolerance of B's plane) and finds overlapping,
// which give the cut no segment; and the edges of each face of such a pair within the other,
// along which the other's faces are split so that what lies on the other model is pieces of its
// own.
//
// Why candidates by plane rather than every pair: faces in one plane have nearly one unit normal
// and one distance from the origin along it. Each face of model 2 goes into a cell of its unit
// normal (made to point where its largest component is positive, so that a plane has one
// normal), 1/kCells a component; each face of model 1 looks in its own cell and, where its normal
// lies within kTurn of a cell's edge, in the cell beyond, and there only at faces whose distance
// lies within kShift of its own and whose box meets its box. Pairs whose normals differ by more
// than kTurn, or whose planes lie further apart than kShift, are not looked at: only a face a few
// thousandths of a unit across lies in another's plane, by the pair test's tolerance, so tilted
// (and such a face is too small to matter as a surface of its own).
#include "trim/trim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace tricrux {

namespace {

constexpr double kCells = 1000;  // cells a unit of a normal's component
constexpr double kTurn = 2e-4;   // normals' components this far apart are looked at together
constexpr double kShift = 1e-3;  // and planes this far apart

struct Plane {
  Vec3 normal;  // unit, its largest component positive
  double distance;
  bool usable;
};

Plane plane_of(const Triangle& t) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  const double length = std::sqrt(dot(n, n));
  if (!(length > 0) || !std::isfinite(length)) return Plane{{0, 0, 0}, 0, false};
  Vec3 u{n.x / length, n.y / length, n.z / length};
  const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
  const double largest = ax >= ay && ax >= az ? u.x : ay >= az ? u.y : u.z;
  if (largest < 0) u = Vec3{-u.x, -u.y, -u.z};
  return Plane{u, dot(u, t.V0), std::isfinite(dot(u, t.V0))};
}

using Cell = std::array<long long, 3>;

// The cell of a component c in [-1 - kTurn, 1 + kTurn]: its floor in units of 1 / kCells, taken
// from a positive value so that truncation is the floor (and no call into the maths library).
long long cell_index(double c) { return static_cast<long long>((c + 2) * kCells) - 2 * static_cast<long long>(kCells); }

Cell cell_of(const Vec3& u) { return Cell{cell_index(u.x), cell_index(u.y), cell_index(u.z)}; }

Box box_of(const Triangle& t) {
  return Box{Vec3{std::min({t.V0.x, t.V1.x, t.V2.x}), std::min({t.V0.y, t.V1.y, t.V2.y}),
                  std::min({t.V0.z, t.V1.z, t.V2.z})},
             Vec3{std::max({t.V0.x, t.V1.x, t.V2.x}), std::max({t.V0.y, t.V1.y, t.V2.y}),
                  std::max({t.V0.z, t.V1.z, t.V2.z})}};
}

bool boxes_meet(const Box& a, const Box& b) {
  return a.min.x <= b.max.x + kShift && b.min.x <= a.max.x + kShift && a.min.y <= b.max.y + kShift &&
         b.min.y <= a.max.y + kShift && a.min.z <= b.max.z + kShift && b.min.z <= a.max.z + kShift;
}

}  // namespace

void find_coplanar_pairs(const TriangleTable& model1, const TriangleTable& model2,
                         std::vector<CoplanarPair>& pairs) {
  pairs.clear();
  // Model 2's faces by cell, each cell's in order of distance.
  struct CellHash {
    size_t operator()(const Cell& c) const {
      return static_cast<size_t>((static_cast<unsigned long long>(c[0]) * 0x9E3779B97F4A7C15ull) ^
                                 (static_cast<unsigned long long>(c[1]) * 0xC2B2AE3D27D4EB4Full) ^
                                 (static_cast<unsigned long long>(c[2]) * 0x165667B19E3779F9ull));
    }
  };
  std::unordered_map<Cell, std::vector<std::pair<double, int>>, CellHash> by_cell;
  std::vector<Box> boxes2;  // each face's box, found once
  boxes2.reserve(static_cast<size_t>(model2.count));
  for (int j = 0; j < model2.count; ++j) {
    const Plane p = plane_of(model2.triangles[j]);
    if (p.usable) by_cell[cell_of(p.normal)].emplace_back(p.distance, j);
    boxes2.push_back(box_of(model2.triangles[j]));
  }
  for (auto& cell : by_cell) std::sort(cell.second.begin(), cell.second.end());
  std::vector<int> candidates;
  for (int i = 0; i < model1.count; ++i) {
    const Triangle& a = model1.triangles[i];
    const Plane p = plane_of(a);
    if (!p.usable) continue;
    const Box box = box_of(a);
    candidates.clear();
    // The cells within kTurn of the normal, each component on its own; and of the normal turned
    // round, where its two largest components are so near that a face in its plane may have
    // made the other one positive.
    const auto look = [&](const Vec3& normal, double distance) {
      const double u[3] = {normal.x, normal.y, normal.z};
      long long low[3], high[3];
      for (int c = 0; c < 3; ++c) {
        low[c] = cell_index(u[c] - kTurn);
        high[c] = cell_index(u[c] + kTurn);
      }
      for (long long x = low[0]; x <= high[0]; ++x)
        for (long long y = low[1]; y <= high[1]; ++y)
          for (long long z = low[2]; z <= high[2]; ++z) {
            const auto found = by_cell.find(Cell{x, y, z});
            if (found == by_cell.end()) continue;
            const auto& faces = found->second;
            auto k = std::lower_bound(faces.begin(), faces.end(), std::make_pair(distance - kShift, -1));
            for (; k != faces.end() && k->first <= distance + kShift; ++k) {
              if (boxes_meet(box, boxes2[static_cast<size_t>(k->second)])) candidates.push_back(k->second);
            }
          }
    };
    look(p.normal, p.distance);
    double m[3] = {std::fabs(p.normal.x), std::fabs(p.normal.y), std::fabs(p.normal.z)};
    std::sort(m, m + 3);
    if (m[2] - m[1] <= 2 * kTurn) look(Vec3{-p.normal.x, -p.normal.y, -p.normal.z}, -p.distance);
    // In table order, whatever the cells' order, each once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int j : candidates) {
      const Triangle& b = model2.triangles[j];
      int coplanar = 0;
      Vec3 sp, sq;
      if (tri_tri_intersect_with_isectline(a.V0, a.V1, a.V2, b.V0, b.V1, b.V2, coplanar, sp, sq) == 1 &&
          coplanar == 1)
        pairs.push_back(CoplanarPair{i, j});
    }
  }
}

int edges_within(const Triangle& face, const Triangle& other, Segment* segments) {
  // In the plane of projection of face: the axis where its normal is largest dropped.
  const Vec3 n = cross(sub(face.V1, face.V0), sub(face.V2, face.V0));
  const Projection plane{largest_axis(n)};
  const auto u = [&plane](const Vec3& p) { return plane.u(p); };
  const auto v = [&plane](const Vec3& p) { return plane.v(p); };
  const Vec3 corners[3] = {face.V0, face.V1, face.V2};
  // The side of each of face's edges that holds the face: its corners' turn.
  const double turn = (u(face.V1) - u(face.V0)) * (v(face.V2) - v(face.V0)) -
                      (v(face.V1) - v(face.V0)) * (u(face.V2) - u(face.V0));
  if (!(turn != 0) || !std::isfinite(turn)) return 0;
  const Vec3 ends[3] = {other.V0, other.V1, other.V2};
  int count = 0;
  for (int e = 0; e < 3; ++e) {
    const Vec3 &p = ends[e], &q = ends[(e + 1) % 3];
    // The part of p-q inside every half-plane of face (Cyrus and Beck).
    double enter = 0, leave = 1;
    for (int k = 0; k < 3 && enter <= leave; ++k) {
      const Vec3 &c = corners[k], &d = corners[(k + 1) % 3];
      const auto side = [&](const Vec3& x) {
        const double s = (u(d) - u(c)) * (v(x) - v(c)) - (v(d) - v(c)) * (u(x) - u(c));
        return turn > 0 ? s : -s;  // positive inside
      };
      const double sp = side(p), sq = side(q);
      if (sp < 0 && sq < 0) enter = 1, leave = 0;
      else if (sp < 0) enter = std::max(enter, sp / (sp - sq));
      else if (sq < 0) leave = std::min(leave, sp / (sp - sq));
    }
    if (!(enter < leave)) continue;
    const auto at = [&](double t) {
      return Vec3{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t};
    };
    segments[count++] = Segment{at(enter), at(leave)};
  }
  return count;
}

}  // namespace tricrux
