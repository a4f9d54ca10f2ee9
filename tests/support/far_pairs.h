// Pairs whose triangles lie apart in space and still give a segment: the tolerance of 1e-6 on
// plane values reaches as far as 1e-6 / |normal| from a plane, which for a triangle of tiny area
// is far. A filter of boxes apart on any axis loses them; the pair test, and so the sweep, keeps
// them.
#pragma once

#include "geometry/geometry.h"

#include <utility>

namespace tricrux {

// A (in z = 0, large) and B (a strip in x = gap + 10 and almost in z = 0, of area 1e-8 * 5) lie
// gap apart on x, A's two vertices near B within the tolerance of B's plane: the pair test gives
// the segment from B's point (gap + 10, 2.5 + shift, 0) to A's vertex (10, 5 + shift, 0), of L1
// length gap + 2.5. The axes are then renamed by the turn (0, 1 or 2: x y z, y z x, z x y), so that
// every axis is the one apart.
inline std::pair<Triangle, Triangle> far_reaching_pair(double gap, double shift, int turn) {
  const double x = gap + 10, zeta = 5e-10;
  Triangle a = {{0, shift, 0}, {10, 5 + shift, 0}, {-100, -2000 + shift, 0}};
  Triangle b = {{x, shift, -zeta}, {x, 10 + shift, -zeta}, {x, 5 + shift, zeta}};
  const auto renamed = [turn](const Vec3& p) {
    return turn == 0 ? p : turn == 1 ? Vec3{p.z, p.x, p.y} : Vec3{p.y, p.z, p.x};
  };
  for (Triangle* t : {&a, &b}) t->V0 = renamed(t->V0), t->V1 = renamed(t->V1), t->V2 = renamed(t->V2);
  return {a, b};
}

}  // namespace tricrux
