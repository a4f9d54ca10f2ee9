// One face split along the parts of the cut that lie on it: a triangulation of the face, with
// the cut's segments put in one by one, each with its points, so that every piece meets its
// neighbours corner to corner and the cut runs along the pieces' edges.
//
// Why this way: a list of points and one of triangles, with the triangles at each point beside
// it, so that no step searches all of them: a triangle keeps its place in the list as it changes
// (a segment's cavity is filled again in the places of the triangles it crossed, as many), the
// triangle across an edge is found among the few at its end, and the triangle that holds a new
// point by a walk from the last one across the edges the point lies beyond, in a triangulation
// kept Delaunay as the points go in (where such walks end). A segment goes in with its points,
// before the points of the segments after it: it crosses the few triangles between it and the
// cut laid before, so that a face crossed by thousands of segments, even side by side from rim
// to rim, costs about as much a segment as one crossed by a few. Everything is decided in the
// face's plane projected along the axis where its normal is largest, so that the face keeps its
// winding. A point within kSnapDistance of a point or an edge already there (of the cut or not)
// is taken onto it, so that no cut end makes a sliver. Each segment is laid along edges as in a
// constrained Delaunay triangulation: the triangles it crosses are taken out and the two sides
// filled again, every decision of which side a point lies on made exactly (orientation), so that
// no rounding can make a piece turn over or two overlap; a segment crosses another only at a
// point put in for it; at the end the edges not along the cut are turned until the triangulation
// is the constrained Delaunay one.
#include "trim/trim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace tricrux {

namespace {

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct Point {
  Vec3 at;
  double u, v;  // in the plane of projection, the face counter-clockwise
};

using Corners = std::array<int, 3>;  // counter-clockwise in (u, v)

// Points by a coordinate u: a list sorted by (u, index) and the few put in since it was last
// sorted, merged in when they are 64, so that putting a point in costs a share of a merge rather
// than a move of the whole list.
struct ByU {
  std::vector<std::pair<double, int>> sorted, recent, merged;
  void clear() { sorted.clear(), recent.clear(); }
  void insert(double u, int index) {
    recent.emplace_back(u, index);
    if (recent.size() < 64) return;
    std::sort(recent.begin(), recent.end());
    merged.resize(sorted.size() + recent.size());
    std::merge(sorted.begin(), sorted.end(), recent.begin(), recent.end(), merged.begin());
    sorted.swap(merged);
    recent.clear();
  }
};

// A triangle's box in the plane: lowest and highest u, lowest and highest v.
using Box = std::array<double, 4>;

struct Mesh {
  std::vector<Point> points;
  std::vector<Corners> triangles;
  // Beside the triangles, kept with every change of them (set_triangle, push_triangle): each
  // one's box, and the triangles at each point (each as often as it has the point as a corner,
  // in no order; the lists past points.size() are left over from an earlier face, to keep their
  // memory).
  std::vector<Box> boxes;
  std::vector<std::vector<int>> around;
  int last = 0;          // the triangle that held the last point put in, where a walk begins
  bool unsettled = false;  // the flips about a point or a segment put in ran out of their count
  int axis;   // dropped: where the face's normal is largest
  bool swap;  // (u, v) taken the other way round, so that the face runs counter-clockwise
  // The edges along the cut, never turned: at each point the other ends of its edges along it
  // (lists past points.size() left over, as around's).
  std::vector<std::vector<int>> cut_at;
  // The finite points by u, then index, for the searches that look only where u allows
  // (points_by_u): by the u kept with each point (for points near a segment in the plane), and
  // by the u of its place in space (for points near a point in space), which a point computed
  // into the face's plane may have a rounding apart.
  ByU by_u, by_space_u;
  // Work lists of the steps below, kept here so that one face's split reuses the last one's
  // memory (split_face keeps one mesh for each thread): cleared where they are used.
  std::vector<int> crossed, right, left, right_polygon, left_polygon;
  std::vector<Corners> made;
  std::vector<std::pair<int, int>> ways, todo, crossing, bent;
  std::vector<std::array<int, 3>> across;
  std::vector<std::pair<double, int>> by_low, on;
  std::vector<int> at_point, flip_todo;
  std::vector<Corners> right_made;
  void clear() {
    points.clear(), triangles.clear(), boxes.clear(), by_u.clear(), by_space_u.clear();
    last = 0, unsettled = false;
  }
};

Box box_of(const Mesh& mesh, const Corners& t) {
  const Point &t0 = mesh.points[t[0]], &t1 = mesh.points[t[1]], &t2 = mesh.points[t[2]];
  return Box{std::min({t0.u, t1.u, t2.u}), std::max({t0.u, t1.u, t2.u}), std::min({t0.v, t1.v, t2.v}),
             std::max({t0.v, t1.v, t2.v})};
}

void drop(std::vector<int>& list, int i) {
  *std::find(list.begin(), list.end(), i) = list.back();
  list.pop_back();
}

// Triangle i into the indexes, as it is now; and out of them, before it changes.
void attach(Mesh& mesh, int i) {
  const size_t k = static_cast<size_t>(i);
  for (int p : mesh.triangles[k]) mesh.around[static_cast<size_t>(p)].push_back(i);
  mesh.boxes[k] = box_of(mesh, mesh.triangles[k]);
}

void detach(Mesh& mesh, int i) {
  const size_t k = static_cast<size_t>(i);
  for (int p : mesh.triangles[k]) drop(mesh.around[static_cast<size_t>(p)], i);
}

void set_triangle(Mesh& mesh, int i, const Corners& t) {
  detach(mesh, i);
  mesh.triangles[static_cast<size_t>(i)] = t;
  attach(mesh, i);
}

void push_triangle(Mesh& mesh, const Corners& t) {
  mesh.triangles.push_back(t);
  mesh.boxes.emplace_back();
  attach(mesh, static_cast<int>(mesh.triangles.size()) - 1);
}

// The triangles at point p, each once, in the order of the list: those a scan of the list that
// looks for p would find, in the order it finds them.
const std::vector<int>& triangles_at(Mesh& mesh, int p) {
  std::vector<int>& at = mesh.at_point;
  at.assign(mesh.around[static_cast<size_t>(p)].begin(), mesh.around[static_cast<size_t>(p)].end());
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// An edge by its ends, the lower first.
std::pair<int, int> edge_key(int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); }

// The edges along the cut, as the points each one's ends lead to along it (a point has few:
// two where the cut passes, more where parts of it meet).
bool is_fixed(const Mesh& mesh, int a, int b) {
  const std::vector<int> &at_a = mesh.cut_at[static_cast<size_t>(a)], &at_b = mesh.cut_at[static_cast<size_t>(b)];
  return at_a.size() <= at_b.size() ? std::find(at_a.begin(), at_a.end(), b) != at_a.end()
                                    : std::find(at_b.begin(), at_b.end(), a) != at_b.end();
}

bool erase_fixed(Mesh& mesh, std::pair<int, int> edge) {
  if (!is_fixed(mesh, edge.first, edge.second)) return false;
  drop(mesh.cut_at[static_cast<size_t>(edge.first)], edge.second);
  drop(mesh.cut_at[static_cast<size_t>(edge.second)], edge.first);
  return true;
}

void insert_fixed(Mesh& mesh, std::pair<int, int> edge) {
  if (is_fixed(mesh, edge.first, edge.second)) return;
  mesh.cut_at[static_cast<size_t>(edge.first)].push_back(edge.second);
  mesh.cut_at[static_cast<size_t>(edge.second)].push_back(edge.first);
}

Point projected(const Mesh& mesh, const Vec3& p) {
  const Projection plane{mesh.axis};
  const double a = plane.u(p), b = plane.v(p);
  return mesh.swap ? Point{p, b, a} : Point{p, a, b};
}

// Twice the signed area of (a, b, c) in the plane: positive counter-clockwise.
double orient(const Point& a, const Point& b, const Point& c) {
  return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

double plane_length(const Point& a, const Point& b) {
  return std::sqrt((b.u - a.u) * (b.u - a.u) + (b.v - a.v) * (b.v - a.v));
}

// The point t of the way from a to b, in space and in the plane.
Point between(const Point& a, const Point& b, double t) {
  const Vec3 at = {a.at.x + (b.at.x - a.at.x) * t, a.at.y + (b.at.y - a.at.y) * t,
                   a.at.z + (b.at.z - a.at.z) * t};
  return Point{at, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t};
}

// The points of a list (by_u or by_space_u) whose u lies within reach of [low, high]: every
// point within kSnapDistance of a point or segment there lies among them, in the plane by the u
// kept with the points (by_u), in space (L1) by the u of their places (by_space_u). Why: that u
// is one of the coordinates the distance is formed of, and a length in the plane or an L1
// distance, rounded, is at least that coordinate's difference rounded, which is at least the
// exact difference less its rounding; twice kSnapDistance takes in that rounding and the
// bounds' own.
// (In no order: the callers take the lowest index, or sort what they find.)
template <typename Visit>
void points_by_u(const ByU& by, double low, double high, Visit&& visit) {
  const double from = low - 2 * kSnapDistance, to = high + 2 * kSnapDistance;
  auto at = std::lower_bound(by.sorted.begin(), by.sorted.end(), std::make_pair(from, -1));
  for (; at != by.sorted.end() && at->first <= to; ++at) visit(at->second);
  for (const auto& [u, i] : by.recent) {
    if (u >= from && u <= to) visit(i);
  }
}

// The first point of the mesh (lowest index) within kSnapDistance (L1, in space) of p, or -1.
// (A point with a coordinate that is not finite is within no distance of another.)
int point_near(const Mesh& mesh, const Vec3& p) {
  const double u = projected(mesh, p).u;
  if (!std::isfinite(u)) return -1;
  int first = -1;
  points_by_u(mesh.by_space_u, u, u, [&](int i) {
    if ((first < 0 || i < first) && l1_distance(mesh.points[static_cast<size_t>(i)].at, p) < kSnapDistance) first = i;
  });
  return first;
}

int add_point(Mesh& mesh, const Point& p) {
  mesh.points.push_back(p);
  const int index = static_cast<int>(mesh.points.size()) - 1;
  if (mesh.around.size() < mesh.points.size()) mesh.around.emplace_back(), mesh.cut_at.emplace_back();
  mesh.around[static_cast<size_t>(index)].clear();
  mesh.cut_at[static_cast<size_t>(index)].clear();
  // (A point is near nothing in the plane where its u or v is not finite, nor in space where a
  // coordinate is not: such a point is in neither list.)
  if (std::isfinite(p.u) && std::isfinite(p.v)) mesh.by_u.insert(p.u, index);
  if (finite(p.at))
    mesh.by_space_u.insert(projected(mesh, p.at).u, index);
  return index;
}

// Splits the edge a-b (both ways round, in every triangle that has it) at point x.
void split_edge(Mesh& mesh, int a, int b, int x) {
  if (erase_fixed(mesh, edge_key(a, b))) {
    insert_fixed(mesh, edge_key(a, x));
    insert_fixed(mesh, edge_key(x, b));
  }
  // (Every triangle with the edge has both as corners: those at the end with fewer.)
  for (int i : triangles_at(mesh, mesh.around[static_cast<size_t>(b)].size() < mesh.around[static_cast<size_t>(a)].size() ? b : a)) {
    const Corners t = mesh.triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      const int from = t[k], to = t[(k + 1) % 3], other = t[(k + 2) % 3];
      if (!((from == a && to == b) || (from == b && to == a))) continue;
      set_triangle(mesh, i, Corners{from, x, other});
      push_triangle(mesh, Corners{x, to, other});
      break;
    }
  }
}

// Exact signs of orientation. A double's difference and product are each the sum of two doubles
// exactly (Knuth's and Dekker's transformations, with Veltkamp's split; no fused operation), and a
// sum of doubles is kept exactly as an expansion (Shewchuk, 1997): the sign of its largest
// component is the sign of the exact value. The plain value is used where it is farther from 0
// than its error can reach, as nearly always.
struct Exact {
  double hi, lo;  // hi + lo exactly
};

Exact two_sum(double a, double b) {
  const double x = a + b, bv = x - a, av = x - bv;
  return Exact{x, (a - av) + (b - bv)};
}

Exact two_difference(double a, double b) {
  const double x = a - b, bv = a - x, av = x + bv;
  return Exact{x, (a - av) + (bv - b)};
}

Exact two_product(double a, double b) {
  const auto split = [](double value, double& high, double& low) {
    const double c = 134217729.0 * value;  // 2^27 + 1
    high = c - (c - value);
    low = value - high;
  };
  const double x = a * b;
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  const double e1 = x - ah * bh, e2 = e1 - al * bh, e3 = e2 - ah * bl;
  return Exact{x, al * bl - e3};
}

// Adds b to the expansion e[0 .. n), smallest component first, in place; returns the new length.
int grow(double* e, int n, double b) {
  double q = b;
  for (int i = 0; i < n; ++i) {
    const Exact s = two_sum(q, e[i]);
    e[i] = s.lo;
    q = s.hi;
  }
  e[n] = q;
  return n + 1;
}

}  // namespace

int orientation_sign(double au, double av, double bu, double bv, double cu, double cv) {
  // (a - c) x (b - c), as the error bound is known for this form: (3 + 16 u) u of the sum of the
  // products' magnitudes (Shewchuk's ccwerrboundA).
  const Point a{Vec3{}, au, av}, b{Vec3{}, bu, bv}, c{Vec3{}, cu, cv};
  const double acx = a.u - c.u, bcx = b.u - c.u, acy = a.v - c.v, bcy = b.v - c.v;
  const double left = acx * bcy, right = acy * bcx;
  const double det = left - right;
  const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
  if (det > bound) return 1;
  if (-det > bound) return -1;
  // Where a difference is 0 it is 0 exactly (a rounded difference of doubles is 0 only where they
  // are equal): with a factor of each product 0, so is the exact value. (Two points the same,
  // as a chain's segments share their ends, nearly always.)
  if ((acx == 0 || bcy == 0) && (acy == 0 || bcx == 0)) return 0;
  const Exact ax = two_difference(a.u, c.u), bx = two_difference(b.u, c.u);
  const Exact ay = two_difference(a.v, c.v), by = two_difference(b.v, c.v);
  double e[32];
  int n = 0;
  for (const Exact& p : {two_product(ax.hi, by.hi), two_product(ax.hi, by.lo),
                         two_product(ax.lo, by.hi), two_product(ax.lo, by.lo)}) {
    n = grow(e, n, p.lo);
    n = grow(e, n, p.hi);
  }
  for (const Exact& p : {two_product(ay.hi, bx.hi), two_product(ay.hi, bx.lo),
                         two_product(ay.lo, bx.hi), two_product(ay.lo, bx.lo)}) {
    n = grow(e, n, -p.lo);
    n = grow(e, n, -p.hi);
  }
  for (int i = n; i-- > 0;) {
    if (e[i] > 0) return 1;
    if (e[i] < 0) return -1;
  }
  return 0;
}

namespace {

// -1, 0 or 1: the sign of orient(a, b, c), exactly.
int orientation(const Point& a, const Point& b, const Point& c) {
  return orientation_sign(a.u, a.v, b.u, b.v, c.u, c.v);
}


// (Every triangle with the edge a-b is at both ends: the shorter of their lists is looked at, as
// a face's corners and the middle of a fan may have most of the triangles.)
const std::vector<int>& shorter(const Mesh& mesh, int a, int b) {
  const std::vector<int> &at_a = mesh.around[static_cast<size_t>(a)], &at_b = mesh.around[static_cast<size_t>(b)];
  return at_b.size() < at_a.size() ? at_b : at_a;
}

bool has_edge(const Mesh& mesh, int a, int b) {
  for (int i : shorter(mesh, a, b)) {
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      if ((t[k] == a && t[(k + 1) % 3] == b) || (t[k] == b && t[(k + 1) % 3] == a)) return true;
    }
  }
  return false;
}

// The triangle with the edge from a to b in its order, and its third corner; -1 where none.
int triangle_on(const Mesh& mesh, int a, int b, int& third) {
  int first = -1;
  for (int i : shorter(mesh, a, b)) {
    if (first >= 0 && i >= first) continue;
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      if (t[k] == a && t[(k + 1) % 3] == b) {
        third = t[(k + 2) % 3];
        first = i;
        break;
      }
    }
  }
  return first;
}

// Fills the polygon (counter-clockwise, simple, as the two sides of a segment's cavity are) with
// triangles by cutting ears: a corner whose triangle with its neighbours runs counter-clockwise
// and holds no other corner of the polygon, inside or on its sides, each tested exactly, into
// made. False where no ear is left (only corners on one line can do that).
bool fill_polygon(const Mesh& mesh, std::vector<int>& polygon, std::vector<Corners>& made) {
  made.clear();
  while (polygon.size() > 3) {
    const size_t n = polygon.size();
    size_t ear = n;
    for (size_t i = 0; i < n && ear == n; ++i) {
      const int a = polygon[(i + n - 1) % n], b = polygon[i], c = polygon[(i + 1) % n];
      const Point &pa = mesh.points[a], &pb = mesh.points[b], &pc = mesh.points[c];
      if (orientation(pa, pb, pc) <= 0) continue;
      bool empty = true;
      for (size_t j = 0; j < n && empty; ++j) {
        const int d = polygon[j];
        if (d == a || d == b || d == c) continue;
        const Point& pd = mesh.points[d];
        empty = !(orientation(pa, pb, pd) >= 0 && orientation(pb, pc, pd) >= 0 &&
                  orientation(pc, pa, pd) >= 0);
      }
      if (empty) ear = i;
    }
    if (ear == n) return false;
    made.push_back(Corners{polygon[(ear + n - 1) % n], polygon[ear], polygon[(ear + 1) % n]});
    polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(ear));
  }
  if (orientation(mesh.points[polygon[0]], mesh.points[polygon[1]], mesh.points[polygon[2]]) <= 0)
    return false;
  made.push_back(Corners{polygon[0], polygon[1], polygon[2]});
  return true;
}

// Lays the segment from point u to point v along edges, as an edge of the cut: through the
// points that lie exactly on it, and where it crosses an edge of the cut laid before, through a
// point put in there (or the end of that edge within kSnapDistance); the triangles it crosses
// between are taken out and each side filled again. False, changing nothing more, where a side
// cannot be filled, or where the face's budget runs out (only a mesh that rounding has made
// inconsistent, as with coordinates near the ends of the double range, takes more than a few
// steps a segment).
enum class Laid { kLaid, kFailed, kThrough };

// What the laying of all a face's segments may spend. One budget for the face, not one a
// segment: a segment's steps may put points in, and a budget that grew with the points would
// grow geometrically from segment to segment.
struct Budget {
  int steps;   // calls of lay_one
  int points;  // points put in where a segment crosses the cut laid before
};

// One step of lay_segment: the segment laid, or failed, or to be laid through point through
// (kThrough: u to through, then through to v).
void settle(Mesh& mesh, std::vector<int>& todo);

Laid lay_one(Mesh& mesh, int u, int v, int& through, Budget& budget) {
  if (has_edge(mesh, u, v)) {
    insert_fixed(mesh, edge_key(u, v));
    return Laid::kLaid;
  }
  const Point pu = mesh.points[u], pv = mesh.points[v];
  const auto ahead = [&](const Point& y) {
    return (y.u - pu.u) * (pv.u - pu.u) + (y.v - pu.v) * (pv.v - pu.v) > 0;
  };
  // The triangle at u that the segment leaves through its far edge (b on the right, c on the
  // left), or a corner at u that lies on the segment ahead.
  int b = -1, c = -1, first = -1;
  for (int i : triangles_at(mesh, u)) {
    if (first >= 0) break;
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    const int at = t[0] == u ? 0 : t[1] == u ? 1 : 2;
    const int tb = t[(at + 1) % 3], tc = t[(at + 2) % 3];
    for (int corner : {tb, tc}) {
      if (orientation(pu, pv, mesh.points[corner]) == 0 && ahead(mesh.points[corner])) {
        through = corner;
        return Laid::kThrough;
      }
    }
    if (orientation(pu, pv, mesh.points[tb]) < 0 && orientation(pu, pv, mesh.points[tc]) > 0) {
      b = tb, c = tc, first = i;
    }
  }
  if (first < 0) return Laid::kFailed;
  // Across the far edges, triangle by triangle, until v.
  std::vector<int>&crossed = mesh.crossed, &right = mesh.right, &left = mesh.left;
  crossed.assign(1, first), right.assign(1, b), left.assign(1, c);
  for (;;) {
    if (is_fixed(mesh, b, c)) {
      // Another part of the cut: the two cross there.
      const Point &pb = mesh.points[b], &pc = mesh.points[c];
      const double ob = orient(pu, pv, pb), oc = orient(pu, pv, pc);
      const Point x = between(pb, pc, ob / (ob - oc));
      int w = l1_distance(x.at, pb.at) < kSnapDistance ? b
              : l1_distance(x.at, pc.at) < kSnapDistance ? c
                                                         : point_near(mesh, x.at);
      if (w != u && w != v) {
        if (w < 0) {
          if (--budget.points < 0) return Laid::kFailed;
          w = add_point(mesh, x);
          split_edge(mesh, b, c, w);
        }
        through = w;
        return Laid::kThrough;
      }
      // The cut laid before passes within kSnapDistance of an end of this segment, not through
      // it (the end came in after it, beside the edge rather than onto it): it is bent through
      // that end, as a segment laid after the end would have passed through it, and the edge
      // crossed like any other. The end and the edge make a triangle on the side the segment
      // leaves: at u the first one, at v the one across, whose edges from the end stay edges
      // of the two sides filled again.
      int beyond = -1;
      if (!(w == u ? crossed.size() == 1 : triangle_on(mesh, c, b, beyond) >= 0 && beyond == v))
        return Laid::kFailed;
      erase_fixed(mesh, edge_key(b, c));
      insert_fixed(mesh, edge_key(b, w));
      insert_fixed(mesh, edge_key(w, c));
    }
    int w;
    const int next = triangle_on(mesh, c, b, w);
    if (next < 0) return Laid::kFailed;  // out through the rim: not a segment of this face
    // A segment crosses each triangle once: more steps are a mesh that rounding made
    // inconsistent (coordinates near the ends of the double range).
    if (crossed.size() >= mesh.triangles.size()) return Laid::kFailed;
    crossed.push_back(next);
    if (w == v) break;
    const int side = orientation(pu, pv, mesh.points[w]);
    if (side == 0) {
      // Exactly on the segment: it passes there.
      if (!ahead(mesh.points[w])) return Laid::kFailed;
      through = w;
      return Laid::kThrough;
    }
    if (side < 0) {
      right.push_back(w);
      b = w;
    } else {
      left.push_back(w);
      c = w;
    }
  }
  // Each side as a polygon, counter-clockwise: u, the right side's points from u, v; and v, the
  // left side's from v back, u.
  std::vector<int>&right_polygon = mesh.right_polygon, &left_polygon = mesh.left_polygon;
  right_polygon.assign(1, u);
  right_polygon.insert(right_polygon.end(), right.begin(), right.end());
  right_polygon.push_back(v);
  left_polygon.assign(1, v);
  left_polygon.insert(left_polygon.end(), left.rbegin(), left.rend());
  left_polygon.push_back(u);
  // The two sides filled take the crossed triangles' places, in order: as many triangles as a
  // triangulation of the cavity has (one a point on its rim, less two), unless rounding made the
  // mesh cross itself, where nothing changes.
  if (!fill_polygon(mesh, right_polygon, mesh.right_made) || !fill_polygon(mesh, left_polygon, mesh.made))
    return Laid::kFailed;
  std::sort(crossed.begin(), crossed.end());
  if (std::unique(crossed.begin(), crossed.end()) != crossed.end() ||
      crossed.size() != mesh.right_made.size() + mesh.made.size())
    return Laid::kFailed;
  for (size_t k = 0; k < crossed.size(); ++k) {
    const size_t r = mesh.right_made.size();
    set_triangle(mesh, crossed[k], k < r ? mesh.right_made[k] : mesh.made[k - r]);
  }
  insert_fixed(mesh, edge_key(u, v));
  settle(mesh, crossed);
  return Laid::kLaid;
}

// The ways still to lay are kept in a list, not on the call stack, so that no input can make the
// splitting recurse deep.
bool lay_segment(Mesh& mesh, int u, int v, Budget& budget) {
  std::vector<std::pair<int, int>>& ways = mesh.ways;
  ways.assign(1, {u, v});
  while (!ways.empty()) {
    const auto [from, to] = ways.back();
    ways.pop_back();
    if (from == to) continue;
    if (--budget.steps < 0) return false;
    int through = -1;
    switch (lay_one(mesh, from, to, through, budget)) {
      case Laid::kLaid: break;
      case Laid::kFailed: return false;
      case Laid::kThrough:
        ways.emplace_back(through, to);
        ways.emplace_back(from, through);  // first
        break;
    }
  }
  return true;
}
// Positive where d lies inside the circle through a, b and c (counter-clockwise).
double in_circle(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double adx = a.u - d.u, ady = a.v - d.v, bdx = b.u - d.u, bdy = b.v - d.v;
  const double cdx = c.u - d.u, cdy = c.v - d.v;
  const double ad = adx * adx + ady * ady, bd = bdx * bdx + bdy * bdy, cd = cdx * cdx + cdy * cdy;
  return (adx * (bdy * cd - bd * cdy) - ady * (bdx * cd - bd * cdx)) + ad * (bdx * cdy - bdy * cdx);
}

// Whether the edge from a to b of the triangle (a, b, c), with the triangle (b, a, d) across it,
// is to be turned into the edge from c to d: d inside the circle through a, b and c by more
// than rounding, the edge not along the cut, and both triangles after counter-clockwise, tested
// exactly. (The circle's sign first: it costs least, and the bound only raises it.)
bool should_flip(const Mesh& mesh, int a, int b, int c, int d) {
  const Point &pa = mesh.points[a], &pb = mesh.points[b], &pc = mesh.points[c], &pd = mesh.points[d];
  const double circle = in_circle(pa, pb, pc, pd);
  if (!(circle > 0)) return false;
  const double size = (pa.u - pd.u) * (pa.u - pd.u) + (pa.v - pd.v) * (pa.v - pd.v) +
                      (pb.u - pd.u) * (pb.u - pd.u) + (pb.v - pd.v) * (pb.v - pd.v) +
                      (pc.u - pd.u) * (pc.u - pd.u) + (pc.v - pd.v) * (pc.v - pd.v);
  return circle > 1e-12 * size * size && !is_fixed(mesh, a, b) && orientation(pc, pa, pd) > 0 &&
         orientation(pc, pd, pb) > 0;
}

// The edge from a to b of triangle i, (a, b, c), with j, (b, a, d), across it, turned into the
// edge from c to d: i becomes (c, a, d) and j (c, d, b), and both are to be looked at again.
void turn(Mesh& mesh, int i, int j, int a, int b, int c, int d, std::vector<int>& todo) {
  set_triangle(mesh, i, Corners{c, a, d});
  set_triangle(mesh, j, Corners{c, d, b});
  todo.push_back(j);
  todo.push_back(i);
}

// Lawson's flips about a point just put in: the edges facing x in the triangles at it, turned
// where should_flip tells, and the two edges a turn brings to face x looked at in turn, as in an
// incremental Delaunay triangulation: the triangles stay as round as the points allow while the
// points go in, so that a walk through them ends and is short, and the points in are a Delaunay
// triangulation (Lawson, 1977). (A count bounds the turns where rounding made the mesh
// inconsistent; the mesh is marked unsettled then, for make_delaunay to finish.)
void flip_from(Mesh& mesh, int x) {
  std::vector<int>& todo = mesh.flip_todo;
  const std::vector<int>& at = triangles_at(mesh, x);
  todo.assign(at.begin(), at.end());
  int budget = 64 + 4 * static_cast<int>(todo.size());
  while (!todo.empty() && budget > 0) {
    const int i = todo.back();
    todo.pop_back();
    const Corners t = mesh.triangles[static_cast<size_t>(i)];
    const int k = t[0] == x ? 0 : t[1] == x ? 1 : t[2] == x ? 2 : -1;
    if (k < 0) continue;
    const int a = t[(k + 1) % 3], b = t[(k + 2) % 3];
    int d = -1;
    const int j = triangle_on(mesh, b, a, d);
    if (j < 0 || j == i || !should_flip(mesh, a, b, x, d)) continue;
    turn(mesh, i, j, a, b, x, d, todo);
    --budget;
  }
  if (!todo.empty()) mesh.unsettled = true;
}

// Lawson's flips from the triangles in todo (a segment's cavity filled again): each edge of
// theirs turned where should_flip tells, and the two triangles a turn makes looked at in turn, so
// that the triangulation is (constrained) Delaunay again about the segment, as the walks and the
// points put in after it take it to be. (Counted as in flip_from.)
void settle(Mesh& mesh, std::vector<int>& todo) {
  int budget = 64 + 8 * static_cast<int>(todo.size());
  while (!todo.empty() && budget > 0) {
    const int i = todo.back();
    todo.pop_back();
    const Corners t = mesh.triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
      int d = -1;
      const int j = triangle_on(mesh, b, a, d);
      if (j < 0 || j == i || !should_flip(mesh, a, b, c, d)) continue;
      turn(mesh, i, j, a, b, c, d, todo);
      --budget;
      break;
    }
  }
  if (!todo.empty()) mesh.unsettled = true;
}

// The nearest point to x on the edge a-b, and where along it (0 to 1).
Point nearest_on(const Point& a, const Point& b, const Point& x, double& along) {
  const double du = b.u - a.u, dv = b.v - a.v;
  along = ((x.u - a.u) * du + (x.v - a.v) * dv) / (du * du + dv * dv);
  along = along < 0 ? 0 : along > 1 ? 1 : along;
  return between(a, b, along);
}

// A point x put in within kSnapDistance of an edge along the cut that it was not taken onto (it
// lies in a triangle beside the edge, at one of its ends): the cut bent through x, as a segment
// laid after x would have passed through it, so that no segment from x crosses the cut within
// kSnapDistance of x. The triangle of x and the edge has both edges from x; the edge no longer
// along the cut is turned away where Delaunay's test tells.
void bend_cut_through(Mesh& mesh, int x) {
  std::vector<std::pair<int, int>>& bent = mesh.bent;
  bent.clear();
  for (int i : triangles_at(mesh, x)) {
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    const int k = t[0] == x ? 0 : t[1] == x ? 1 : 2;
    const int a = t[(k + 1) % 3], b = t[(k + 2) % 3];
    if (!is_fixed(mesh, a, b)) continue;
    double along;
    const Point on = nearest_on(mesh.points[a], mesh.points[b], mesh.points[x], along);
    if (plane_length(on, mesh.points[x]) < kSnapDistance) bent.emplace_back(a, b);
  }
  if (bent.empty()) return;
  for (const auto& [a, b] : bent) {
    erase_fixed(mesh, edge_key(a, b));
    insert_fixed(mesh, edge_key(a, x));
    insert_fixed(mesh, edge_key(x, b));
  }
  flip_from(mesh, x);
}

// The point of the mesh for p: one within kSnapDistance of it; else, in the triangle that holds
// p (exactly), p taken onto the nearest of its edges within kSnapDistance (that edge split
// there), or p splitting the triangle. A point outside the face (the pair test's ends lie on the
// face but for rounding) is taken onto the nearest edge of its rim. -1 where p is not finite.
int insert_point(Mesh& mesh, const Vec3& p) {
  if (!finite(p)) return -1;
  const int near = point_near(mesh, p);
  if (near >= 0) return near;
  const Point x = projected(mesh, p);
  const auto onto = [&](int a, int b, const Point& on) {
    const int again = point_near(mesh, on.at);
    if (again >= 0) return again;
    const int added = add_point(mesh, on);
    split_edge(mesh, a, b, added);
    flip_from(mesh, added);
    bend_cut_through(mesh, added);
    return added;
  };
  // The first triangle that holds x: x within its box, and on the inner side of no edge's outer
  // side (the box too: a triangle that rounding left without area holds no point beyond it,
  // which the signs alone would give it along its line). Found by walking from the last one
  // across an edge that x lies beyond, to one that holds it: the only one where x lies inside
  // it, else the first of it and those across the edges or at the corners that x lies on. Where
  // the walk leaves the face (x beyond the rim) or goes on longer than a consistent mesh allows,
  // by looking at each triangle in turn: the rim is a line of points each a rounding off the
  // face's edge, so a point beyond one piece of it may yet lie in a triangle at the next (and the
  // points beyond the rim go on to a look at every edge all the same).
  const auto in_box = [&](int i) {
    const Box& box = mesh.boxes[static_cast<size_t>(i)];
    return !(x.u < box[0] || x.u > box[1] || x.v < box[2] || x.v > box[3]);
  };
  const auto holds = [&](int i) {
    if (!in_box(i)) return false;
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    const Point &t0 = mesh.points[t[0]], &t1 = mesh.points[t[1]], &t2 = mesh.points[t[2]];
    return orientation(t0, t1, x) >= 0 && orientation(t1, t2, x) >= 0 && orientation(t2, t0, x) >= 0;
  };
  int holder = -1;
  {
    int at = mesh.last < static_cast<int>(mesh.triangles.size()) ? mesh.last : 0;
    for (size_t steps = 0; steps <= mesh.triangles.size() && holder < 0 && at >= 0; ++steps) {
      const Corners& t = mesh.triangles[static_cast<size_t>(at)];
      int beyond = -1, side[3];
      for (int k = 0; k < 3 && beyond < 0; ++k) {
        side[k] = orientation(mesh.points[t[k]], mesh.points[t[(k + 1) % 3]], x);
        if (side[k] < 0) beyond = k;
      }
      if (beyond < 0) {
        if (!in_box(at)) break;
        holder = at;
        for (int k = 0; k < 3; ++k) {
          if (side[k] != 0) continue;
          for (const int end : {t[k], t[(k + 1) % 3]}) {
            for (const int i : mesh.around[static_cast<size_t>(end)]) {
              if (i < holder && holds(i)) holder = i;
            }
          }
        }
        break;
      }
      int third;
      at = triangle_on(mesh, t[(beyond + 1) % 3], t[beyond], third);
    }
  }
  for (int i = 0; holder < 0 && i < static_cast<int>(mesh.triangles.size()); ++i) {
    if (holds(i)) holder = i;
  }
  if (holder >= 0) {
    mesh.last = holder;
    const size_t i = static_cast<size_t>(holder);
    const Corners t = mesh.triangles[i];
    int edge = -1;
    double gap = kSnapDistance;
    Point on{};
    for (int k = 0; k < 3; ++k) {
      double along;
      const Point candidate = nearest_on(mesh.points[t[k]], mesh.points[t[(k + 1) % 3]], x, along);
      const double d = plane_length(candidate, x);
      if (d < gap) gap = d, edge = k, on = candidate;
    }
    if (edge >= 0) return onto(t[edge], t[(edge + 1) % 3], on);
    // Put in the face's plane: the point of the face that projects to x, from the face's
    // corners, so that every piece lies in the plane whatever rounding brought p off it.
    const Point &f0 = mesh.points[0], &f1 = mesh.points[1], &f2 = mesh.points[2];
    const double whole = orient(f0, f1, f2), s1 = orient(f0, x, f2) / whole, s2 = orient(f0, f1, x) / whole;
    const Point lifted{Vec3{(f0.at.x + (f1.at.x - f0.at.x) * s1) + (f2.at.x - f0.at.x) * s2,
                            (f0.at.y + (f1.at.y - f0.at.y) * s1) + (f2.at.y - f0.at.y) * s2,
                            (f0.at.z + (f1.at.z - f0.at.z) * s1) + (f2.at.z - f0.at.z) * s2},
                       x.u, x.v};
    const int added = add_point(mesh, lifted);
    set_triangle(mesh, static_cast<int>(i), Corners{t[0], t[1], added});
    push_triangle(mesh, Corners{t[1], t[2], added});
    push_triangle(mesh, Corners{t[2], t[0], added});
    flip_from(mesh, added);
    bend_cut_through(mesh, added);
    return added;
  }
  // Outside: onto the nearest edge that no triangle has on its other side.
  int best_a = -1, best_b = -1;
  double best = HUGE_VAL;
  Point best_on{};
  for (const Corners& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) {
      const int a = t[k], b = t[(k + 1) % 3];
      int third;
      if (triangle_on(mesh, b, a, third) >= 0) continue;
      double along;
      const Point candidate = nearest_on(mesh.points[a], mesh.points[b], x, along);
      const double d = plane_length(candidate, x);
      if (d < best) best = d, best_a = a, best_b = b, best_on = candidate;
    }
  }
  if (best_a < 0) return -1;
  return onto(best_a, best_b, best_on);
}

// Lawson's flips: every edge between two triangles where the far corner of one lies inside the
// other's circle (by more than rounding) is turned into the edge between their far corners,
// until none is, the edges of the cut left as they are: the triangulation becomes the
// (constrained) Delaunay one, whose triangles are as far from slivers as those points and edges
// allow. (Rounding can only make a flip that was not needed or leave one out; each flip keeps
// both triangles counter-clockwise, tested exactly, and the count is bounded.) The triangles
// across each edge are found once and kept as edges turn, and only the four edges around a flip
// are looked at again, so that the cost grows with the flips, not with the triangles squared.
void make_delaunay(Mesh& mesh) {
  const int n = static_cast<int>(mesh.triangles.size());
  // across[i][k]: the triangle on the other side of edge k (corner k to k + 1) of triangle i, or
  // -1 on the rim: the first triangle with its ends the other way round.
  std::vector<std::array<int, 3>>& across = mesh.across;
  across.assign(static_cast<size_t>(n), {-1, -1, -1});
  for (int i = 0; i < n; ++i) {
    const Corners& t = mesh.triangles[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      int third;
      across[static_cast<size_t>(i)][k] = triangle_on(mesh, t[(k + 1) % 3], t[k], third);
    }
  }
  std::vector<std::pair<int, int>>& todo = mesh.todo;  // (triangle, edge) to look at
  todo.clear();
  for (int i = n; i-- > 0;) {
    for (int k = 3; k-- > 0;) todo.emplace_back(i, k);
  }
  const auto repoint = [&](int t, int from, int to) {
    if (t < 0) return;
    for (int& a : across[static_cast<size_t>(t)]) {
      if (a == from) a = to;
    }
  };
  size_t budget = 32 * static_cast<size_t>(n) + 64;
  while (!todo.empty() && budget > 0) {
    const auto [i, k] = todo.back();
    todo.pop_back();
    const int j = across[static_cast<size_t>(i)][k];
    if (j < 0) continue;
    const Corners t = mesh.triangles[static_cast<size_t>(i)], u = mesh.triangles[static_cast<size_t>(j)];
    const int a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
    const int m = u[0] == b ? 0 : u[1] == b ? 1 : 2;  // u's edge from b to a
    const int d = u[(m + 2) % 3];
    // (Where rounding has folded the mesh, as a point put into an edge a rounding off its line
    // can, two triangles may have one edge the same way round, and the one across may then not
    // have it the other way: no turn there, which would leave a gap.)
    if (u[m] != b || u[(m + 1) % 3] != a) continue;
    if (!should_flip(mesh, a, b, c, d)) continue;
    const std::array<int, 3> ti = across[static_cast<size_t>(i)], tj = across[static_cast<size_t>(j)];
    const int next_ca = ti[(k + 2) % 3], next_bc = ti[(k + 1) % 3];
    const int next_ad = tj[(m + 1) % 3], next_db = tj[(m + 2) % 3];
    // i becomes (c, a, d) and j (c, d, b).
    set_triangle(mesh, i, Corners{c, a, d});
    set_triangle(mesh, j, Corners{c, d, b});
    across[static_cast<size_t>(i)] = {next_ca, next_ad, j};
    across[static_cast<size_t>(j)] = {i, next_db, next_bc};
    repoint(next_ad, j, i);
    repoint(next_bc, i, j);
    todo.emplace_back(i, 0);
    todo.emplace_back(i, 1);
    todo.emplace_back(j, 1);
    todo.emplace_back(j, 2);
    --budget;
  }
}

}  // namespace

int split_face(const Triangle& face, const Segment* cut, int count, std::vector<Triangle>& pieces,
               std::vector<unsigned char>* along_cut) {
  pieces.clear();
  if (along_cut) along_cut->clear();
  const Vec3 normal = cross(sub(face.V1, face.V0), sub(face.V2, face.V0));
  static thread_local Mesh mesh;
  mesh.clear();
  mesh.axis = largest_axis(normal);
  const double largest = Projection{mesh.axis}.along(normal);
  // (y, z), (z, x), (x, y): the face runs counter-clockwise where the dropped axis's component
  // of its normal is positive.
  mesh.swap = largest < 0;
  // A face without area, or with a point that is not finite, is not split.
  const bool all_finite = finite(normal) && finite(face.V0) && finite(face.V1) && finite(face.V2);
  if (!(largest != 0) || !all_finite || count == 0) {
    pieces.push_back(face);
    if (along_cut) along_cut->push_back(0);
    return 0;
  }
  for (const Vec3* corner : {&face.V0, &face.V1, &face.V2}) add_point(mesh, projected(mesh, *corner));
  push_triangle(mesh, Corners{0, 1, 2});
  if (!(orient(mesh.points[0], mesh.points[1], mesh.points[2]) > 0)) {
    pieces.push_back(face);
    if (along_cut) along_cut->push_back(0);
    return 0;
  }
  // The pairs that cross, found by sweeping the segments in order of their lowest u: a pair
  // whose u ranges (or v ranges) do not meet cannot cross (the exact signs put the crossing in
  // both), so each segment is paired only with those that begin in u before it ends and meet it
  // in v. (A segment with an end that is not finite is left out, and crosses none.)
  std::vector<std::pair<double, int>>& by_low = mesh.by_low;  // (lowest u, segment) of the usable segments
  by_low.clear();
  for (int k = 0; k < count; ++k) {
    if (!finite(cut[k].P) || !finite(cut[k].Q)) continue;
    by_low.emplace_back(std::min(projected(mesh, cut[k].P).u, projected(mesh, cut[k].Q).u), k);
  }
  std::sort(by_low.begin(), by_low.end());
  std::vector<std::pair<int, int>>& crossing = mesh.crossing;
  crossing.clear();
  for (size_t i = 0; i < by_low.size(); ++i) {
    const int k = by_low[i].second;
    const Point a = projected(mesh, cut[k].P), b = projected(mesh, cut[k].Q);
    const double high = std::max(a.u, b.u), low_v = std::min(a.v, b.v), high_v = std::max(a.v, b.v);
    for (size_t j = i + 1; j < by_low.size() && by_low[j].first <= high; ++j) {
      const int l = by_low[j].second;
      const Point c = projected(mesh, cut[l].P), d = projected(mesh, cut[l].Q);
      if (std::max(c.v, d.v) < low_v || std::min(c.v, d.v) > high_v) continue;  // apart in v too
      // Each side decided exactly: two segments cross where each one's ends lie strictly on
      // either side of the other's line.
      if (orientation(a, b, c) * orientation(a, b, d) < 0 && orientation(c, d, a) * orientation(c, d, b) < 0)
        crossing.emplace_back(std::min(k, l), std::max(k, l));
    }
  }
  std::sort(crossing.begin(), crossing.end());
  // Then segment by segment: its ends and its crossings with the segments after it put in, and
  // it laid along edges at once, through the points within kSnapDistance of it (where others
  // cross it, or end near it), in their order along it. Laid while the points near it are few,
  // a segment crosses the few triangles between it and the cut laid before: segments that lie
  // side by side across a face cost each about the same, where with every point in first each
  // would cross the fan of triangles between the face's rim points (their count squared). The
  // ends of later segments that come near a segment laid are taken onto its edges, as onto any
  // edge, and the edges stay along the cut as they split.
  // A segment steps once for each point on it and twice more for each it passes through: all
  // the face's points and a crossing with each other segment are more than any consistent mesh
  // asks; the points that crossings put in are those the pairs above missed by rounding.
  const long long steps = 4 * (3 + 2 * static_cast<long long>(count) + static_cast<long long>(crossing.size())) +
                          4LL * count * count + 64;
  Budget budget{static_cast<int>(std::min<long long>(steps, 1 << 30)), 2 * count + 16};
  int left = 0;
  size_t next_crossing = 0;
  for (int k = 0; k < count; ++k) {
    const int p = insert_point(mesh, cut[k].P), q = insert_point(mesh, cut[k].Q);
    for (; next_crossing < crossing.size() && crossing[next_crossing].first == k; ++next_crossing) {
      const int l = crossing[next_crossing].second;
      const Point a = projected(mesh, cut[k].P), b = projected(mesh, cut[k].Q);
      const Point c = projected(mesh, cut[l].P), d = projected(mesh, cut[l].Q);
      const double oc = orient(a, b, c), od = orient(a, b, d);
      insert_point(mesh, between(c, d, oc / (oc - od)).at);
    }
    if (p < 0 || q < 0) {
      ++left;
      continue;
    }
    const Point a = mesh.points[p], b = mesh.points[q];
    const double du = b.u - a.u, dv = b.v - a.v, length2 = du * du + dv * dv;
    std::vector<std::pair<double, int>>& on = mesh.on;
    on.clear();
    points_by_u(mesh.by_u, std::min(a.u, b.u), std::max(a.u, b.u), [&](int i) {
      const Point& x = mesh.points[static_cast<size_t>(i)];
      const double t = ((x.u - a.u) * du + (x.v - a.v) * dv) / length2;
      if (i == p || i == q || !(t > 0 && t < 1)) return;
      if (plane_length(between(a, b, t), x) < kSnapDistance) on.emplace_back(t, i);
    });
    std::sort(on.begin(), on.end());
    int from = p;
    bool laid = true;
    for (const auto& [t, i] : on) {
      laid = lay_segment(mesh, from, i, budget) && laid;
      from = i;
    }
    if (!(lay_segment(mesh, from, q, budget) && laid)) ++left;
  }
  // The flips about each point and each segment's cavity keep the mesh Delaunay but for the
  // edges along the cut; where a count ran out, the pass over the whole face finishes them.
  if (mesh.unsettled) make_delaunay(mesh);
  for (const Corners& t : mesh.triangles) {
    pieces.push_back(Triangle{mesh.points[t[0]].at, mesh.points[t[1]].at, mesh.points[t[2]].at});
    if (along_cut) {
      unsigned char bits = 0;
      for (int k = 0; k < 3; ++k) bits |= is_fixed(mesh, t[k], t[(k + 1) % 3]) ? 1u << k : 0u;
      along_cut->push_back(bits);
    }
  }
  return left;
}

}  // namespace tricrux
