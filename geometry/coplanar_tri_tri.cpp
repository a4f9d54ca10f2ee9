// The coplanar case of Moller's test, in two dimensions and without any tolerance: edges are
// closed (contact counts), the containment tests are strict.
#include "geometry/geometry.h"

#include <cmath>

namespace tricrux {

namespace {

struct Point2 {
  double u, v;
};

// Edge S->E of the first triangle (as its direction dir) against edge G->H of the second.
// The crossing's positions along_first / denom on S->E and along_second / denom on G->H are never
// divided out: the numerators are compared with 0 and denom, reversed when denom is negative.
// denom == 0 (parallel or zero-length edges) never hits.
bool edge_pair_hit(const Point2& dir, const Point2& s, const Point2& g, const Point2& h) {
  const double back_u = g.u - h.u;
  const double back_v = g.v - h.v;
  const double gap_u = s.u - g.u;
  const double gap_v = s.v - g.v;
  const double denom = dir.v * back_u - dir.u * back_v;
  const double along_first = back_v * gap_u - back_u * gap_v;
  const bool on_first = (denom > 0.0 && along_first >= 0.0 && along_first <= denom) ||
                        (denom < 0.0 && along_first <= 0.0 && along_first >= denom);
  if (!on_first) return false;
  const double along_second = dir.u * gap_v - dir.v * gap_u;
  if (denom > 0.0) return along_second >= 0.0 && along_second <= denom;
  return along_second <= 0.0 && along_second >= denom;
}

double side_of_edge(const Point2& x, const Point2& s, const Point2& e) {
  const double line_a = e.v - s.v;
  const double line_b = -(e.u - s.u);
  const double line_c = (-line_a) * s.u - line_b * s.v;
  return (line_a * x.u + line_b * x.v) + line_c;
}

// Strictly inside, either winding; a point on an edge's line is outside, and so is every point
// for a triangle with two coincident vertices.
bool vertex_inside_tri(const Point2& x, const Point2& t0, const Point2& t1, const Point2& t2) {
  const double side_0 = side_of_edge(x, t0, t1);
  const double side_1 = side_of_edge(x, t1, t2);
  const double side_2 = side_of_edge(x, t2, t0);
  return side_0 * side_1 > 0.0 && side_0 * side_2 > 0.0;
}

}  // namespace

int coplanar_tri_tri(const Vec3& normal, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                     const Vec3& q0, const Vec3& q1, const Vec3& q2) {
  // Drop the coordinate where the normal is largest; ties drop y before z before x, and the zero
  // normal keeps x and z. Strict comparisons, so a NaN component never counts as larger.
  const double nx = std::fabs(normal.x), ny = std::fabs(normal.y), nz = std::fabs(normal.z);
  int axis_u, axis_v;
  if (nx > ny) {
    if (nx > nz) {
      axis_u = 1;
      axis_v = 2;
    } else {
      axis_u = 0;
      axis_v = 1;
    }
  } else if (nz > ny) {
    axis_u = 0;
    axis_v = 1;
  } else {
    axis_u = 0;
    axis_v = 2;
  }

  const Point2 p[3] = {{coord(p0, axis_u), coord(p0, axis_v)},
                       {coord(p1, axis_u), coord(p1, axis_v)},
                       {coord(p2, axis_u), coord(p2, axis_v)}};
  const Point2 q[3] = {{coord(q0, axis_u), coord(q0, axis_v)},
                       {coord(q1, axis_u), coord(q1, axis_v)},
                       {coord(q2, axis_u), coord(q2, axis_v)}};

  // Edges p0->p1, p1->p2, p2->p0, each against q0->q1, q1->q2, q2->q0.
  for (int i = 0; i < 3; ++i) {
    const Point2& s = p[i];
    const Point2& e = p[(i + 1) % 3];
    const Point2 dir = {e.u - s.u, e.v - s.v};
    for (int j = 0; j < 3; ++j) {
      if (edge_pair_hit(dir, s, q[j], q[(j + 1) % 3])) return 1;
    }
  }
  if (vertex_inside_tri(p[0], q[0], q[1], q[2])) return 1;
  if (vertex_inside_tri(q[0], p[0], p[1], p[2])) return 1;
  return 0;
}

}  // namespace tricrux
