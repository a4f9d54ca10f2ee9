// Closed solids whose answers are known, for the trimming's tests: boxes and spheres, every face
// counter-clockwise seen from outside (by the right-hand rule its normal points out).
#pragma once

#include "geometry/geometry.h"

#include <cmath>
#include <utility>
#include <vector>

namespace tricrux {

// The box from low to high: two triangles a side.
inline std::vector<Triangle> box(const Vec3& low, const Vec3& high) {
  const auto corner = [&](int i) {
    return Vec3{i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z};
  };
  // Each side's corners counter-clockwise seen from outside.
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<Triangle> faces;
  for (const auto& s : sides) {
    faces.push_back({corner(s[0]), corner(s[1]), corner(s[2])});
    faces.push_back({corner(s[0]), corner(s[2]), corner(s[3])});
  }
  return faces;
}

// A closed surface whose faces point out: an octahedron subdivided level times and pushed onto
// the sphere of radius r about centre, each face (V1 - V0) x (V2 - V0) outward.
inline std::vector<Triangle> sphere(const Vec3& centre, double r, int level) {
  std::vector<Triangle> faces;
  const Vec3 corners[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int sx = 0; sx < 2; ++sx)
    for (int sy = 2; sy < 4; ++sy)
      for (int sz = 4; sz < 6; ++sz) {
        Triangle t = {corners[sx], corners[sy], corners[sz]};
        // Outward where the three axes' signs give a right-handed order.
        const int flips = (sx == 1) + (sy == 3) + (sz == 5);
        if (flips % 2 == 1) std::swap(t.V1, t.V2);
        faces.push_back(t);
      }
  const auto onto = [](const Vec3& p) {
    const double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return Vec3{p.x / l, p.y / l, p.z / l};
  };
  const auto middle = [&](const Vec3& a, const Vec3& b) {
    return onto(Vec3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
  };
  for (int l = 0; l < level; ++l) {
    std::vector<Triangle> finer;
    for (const Triangle& t : faces) {
      const Vec3 a = middle(t.V0, t.V1), b = middle(t.V1, t.V2), c = middle(t.V2, t.V0);
      finer.push_back({t.V0, a, c});
      finer.push_back({a, t.V1, b});
      finer.push_back({c, b, t.V2});
      finer.push_back({a, b, c});
    }
    faces = finer;
  }
  for (Triangle& t : faces) {
    for (Vec3* p : {&t.V0, &t.V1, &t.V2})
      *p = Vec3{centre.x + r * p->x, centre.y + r * p->y, centre.z + r * p->z};
  }
  return faces;
}

}  // namespace tricrux
