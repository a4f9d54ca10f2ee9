// The trimming of two models: each face split along the cut, and each part of a model's surface
// that the cut bounds told inside or outside the other model.
#include "trim/trim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <array>
#include <numeric>
#include <tuple>

namespace tricrux {

namespace {

// Whether the ray from p along axis (0, 1, 2), to +infinity, crosses triangle t: -1 where it
// meets an edge or a corner (or lies in its plane) and cannot tell, else 0 or 1. The ray's foot
// against the triangle's projection is decided exactly; where along it the plane lies, by the
// plane's own rounding.
int ray_crosses(const Vec3& p, const Triangle& t, int axis) {
  const Projection plane{axis};
  const auto u = [&plane](const Vec3& v) { return plane.u(v); };
  const auto w = [&plane](const Vec3& v) { return plane.v(v); };
  const auto a = [&plane](const Vec3& v) { return plane.along(v); };
  const int s0 = orientation_sign(u(t.V0), w(t.V0), u(t.V1), w(t.V1), u(p), w(p));
  const int s1 = orientation_sign(u(t.V1), w(t.V1), u(t.V2), w(t.V2), u(p), w(p));
  const int s2 = orientation_sign(u(t.V2), w(t.V2), u(t.V0), w(t.V0), u(p), w(p));
  const bool inside = (s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0);
  if (!inside) {
    // Outside the projection, unless on its rim (a zero with the other two agreeing or zero).
    const bool rim = (s0 == 0 || s1 == 0 || s2 == 0) && !((s0 > 0 || s1 > 0 || s2 > 0) && (s0 < 0 || s1 < 0 || s2 < 0));
    return rim ? -1 : 0;
  }
  // Where the plane meets the ray's line.
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  const double na = a(n);
  if (na == 0) return -1;
  const double at = a(p) - dot(n, sub(p, t.V0)) / na;
  if (at == a(p)) return -1;
  return at > a(p) ? 1 : 0;
}

// The union-find of pieces that lie on one side together.
int root_of(std::vector<int>& parent, int i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

// Edges grouped by their two ends, either way round: a table of open addressing over the ends'
// bits. An edge with a coordinate that is not finite is in no group (no equality holds it);
// -0 is taken as 0, so that ends equal as numbers are one.
struct EdgeGroups {
  std::vector<std::array<double, 6>> ends;  // a group's ends, the lower first
  std::vector<int> first;                   // the piece that brought it
  std::vector<unsigned char> along;         // an edge of the group lies along the cut
  std::vector<int> slots;                   // group + 1, or 0 where free
  void reserve(size_t edges) {
    size_t size = 16;
    while (size < 2 * edges) size *= 2;
    slots.assign(size, 0);
    ends.reserve(edges);
    first.reserve(edges);
    along.reserve(edges);
  }
  // The group of edge a-b, made for piece where it is new; -1 where a coordinate is not finite.
  int group_of(const Vec3& a, const Vec3& b, int piece) {
    std::array<double, 6> key = {a.x + 0.0, a.y + 0.0, a.z + 0.0, b.x + 0.0, b.y + 0.0, b.z + 0.0};
    for (const double v : key) {
      if (!std::isfinite(v)) return -1;
    }
    if (std::make_tuple(key[3], key[4], key[5]) < std::make_tuple(key[0], key[1], key[2])) {
      std::swap(key[0], key[3]), std::swap(key[1], key[4]), std::swap(key[2], key[5]);
    }
    uint64_t h = 0;
    for (const double v : key) {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 29;
    }
    const size_t mask = slots.size() - 1;
    for (size_t at = h & mask;; at = (at + 1) & mask) {
      const int g = slots[at] - 1;
      if (g < 0) {
        slots[at] = static_cast<int>(ends.size()) + 1;
        ends.push_back(key);
        first.push_back(piece);
        along.push_back(0);
        return static_cast<int>(ends.size()) - 1;
      }
      if (ends[static_cast<size_t>(g)] == key) return g;
    }
  }
};

double area_of(const Triangle& t) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  return std::sqrt(dot(n, n));
}

// One model's pieces: each triangle split along its segments of the cut (on_triangle), parted
// into the parts the cut bounds, each part's side tested once.
// Where piece lies against the faces of the other model in its face's plane (partners): on the
// first that holds its middle, seen along the axis where the face's normal is largest (decided
// exactly), facing as their fronts tell; kOutside where none does.
Side on_partner(const Triangle& face, Orientation front, const Triangle& piece,
                const std::vector<int>& partners, const TriangleTable& other,
                const Orientation* other_fronts) {
  const Vec3 n = cross(sub(face.V1, face.V0), sub(face.V2, face.V0));
  const Projection plane{largest_axis(n)};
  const auto u = [&plane](const Vec3& p) { return plane.u(p); };
  const auto v = [&plane](const Vec3& p) { return plane.v(p); };
  const Vec3 c = {((piece.V0.x + piece.V1.x) + piece.V2.x) / 3, ((piece.V0.y + piece.V1.y) + piece.V2.y) / 3,
                  ((piece.V0.z + piece.V1.z) + piece.V2.z) / 3};
  for (int j : partners) {
    const Triangle& t = other.triangles[j];
    // (A point strictly inside a triangle lies within its box: the box, a few comparisons, first.)
    if (u(c) < std::min({u(t.V0), u(t.V1), u(t.V2)}) || u(c) > std::max({u(t.V0), u(t.V1), u(t.V2)}) ||
        v(c) < std::min({v(t.V0), v(t.V1), v(t.V2)}) || v(c) > std::max({v(t.V0), v(t.V1), v(t.V2)}))
      continue;
    const int s0 = orientation_sign(u(t.V0), v(t.V0), u(t.V1), v(t.V1), u(c), v(c));
    const int s1 = orientation_sign(u(t.V1), v(t.V1), u(t.V2), v(t.V2), u(c), v(c));
    const int s2 = orientation_sign(u(t.V2), v(t.V2), u(t.V0), v(t.V0), u(c), v(c));
    if (!((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0))) continue;
    const Vec3 m = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
    const int fronts = (front != 0 ? front : 1) * (other_fronts[j] != 0 ? other_fronts[j] : 1);
    return (dot(n, m) >= 0) == (fronts > 0) || front == 0 || other_fronts[j] == 0 ? Side::kOnSameWay
                                                                                  : Side::kOnFacing;
  }
  return Side::kOutside;
}

void trim_one(const TriangleTable& model, const Orientation* fronts,
              const std::vector<std::vector<Segment>>& on_triangle,
              const std::vector<std::vector<int>>& partners, const TriangleTable& other,
              const Orientation* other_fronts, TrimmedModel& out) {
  out = TrimmedModel{};
  out.pieces.reserve(static_cast<size_t>(model.count) + 16 * static_cast<size_t>(std::count_if(
                         on_triangle.begin(), on_triangle.end(), [](const std::vector<Segment>& c) { return !c.empty(); })));
  std::vector<unsigned char> along_all;
  along_all.reserve(out.pieces.capacity());
  std::vector<Triangle> pieces;
  std::vector<unsigned char> along;
  for (int i = 0; i < model.count; ++i) {
    const Triangle& face = model.triangles[i];
    const std::vector<Segment>& cut = on_triangle[static_cast<size_t>(i)];
    const std::vector<int>& in_plane = partners[static_cast<size_t>(i)];
    if (cut.empty()) {  // (within the faces in its plane where it is on one, all of it)
      out.pieces.push_back(TrimPiece{face, i, in_plane.empty() ? Side::kOutside
                                                               : on_partner(face, fronts[i], face, in_plane, other, other_fronts)});
      along_all.push_back(0);
      continue;
    }
    out.segments_left += split_face(face, cut.data(), static_cast<int>(cut.size()), pieces, &along);
    out.split += pieces.size() > 1;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const Side side = in_plane.empty() ? Side::kOutside
                                         : on_partner(face, fronts[i], pieces[k], in_plane, other, other_fronts);
      out.pieces.push_back(TrimPiece{pieces[k], i, side});
      along_all.push_back(along[k]);
    }
  }
  // Parts: pieces joined across every edge they share exactly that is not along the cut.
  const int n = static_cast<int>(out.pieces.size());
  std::vector<int> parent(static_cast<size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  // Every edge with its piece and whether it lies along the cut there, grouped by its ends: the
  // pieces of one group are one part unless one of them has that edge along the cut (whatever
  // order they are joined in, the parts are the same, so a table of the ends does what a sort
  // would, in time that grows with the edges alone).
  EdgeGroups groups;
  std::vector<std::pair<int, int>> edges;  // (group, piece)
  edges.reserve(3 * static_cast<size_t>(n));
  groups.reserve(3 * static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const Triangle& t = out.pieces[static_cast<size_t>(k)].triangle;
    const Vec3 c[3] = {t.V0, t.V1, t.V2};
    for (int e = 0; e < 3; ++e) {
      const int g = groups.group_of(c[e], c[(e + 1) % 3], k);
      if (g < 0) continue;
      if (along_all[static_cast<size_t>(k)] >> e & 1) groups.along[static_cast<size_t>(g)] = 1;
      edges.emplace_back(g, k);
    }
  }
  for (const auto& [g, k] : edges) {
    if (!groups.along[static_cast<size_t>(g)])
      parent[static_cast<size_t>(root_of(parent, k))] = root_of(parent, groups.first[static_cast<size_t>(g)]);
  }
  // Each part's largest piece (the first of equal ones) that lies on no face of the other is its
  // sample; the pieces on one keep that side.
  const auto on = [&](int k) { return out.pieces[static_cast<size_t>(k)].side != Side::kOutside; };
  std::vector<int> sample(static_cast<size_t>(n), -1);
  std::vector<double> sample_area(static_cast<size_t>(n), 0.0);
  for (int k = 0; k < n; ++k) {
    if (on(k)) continue;
    const int r = root_of(parent, k);
    int& s = sample[static_cast<size_t>(r)];
    const double area = area_of(out.pieces[static_cast<size_t>(k)].triangle);
    if (s < 0 || area > sample_area[static_cast<size_t>(r)]) s = k, sample_area[static_cast<size_t>(r)] = area;
  }
  std::vector<signed char> side_of(static_cast<size_t>(n), -1);
  // With every front of the other known, its winding number by the tree, built once.
  const bool by_winding =
      std::all_of(other_fronts, other_fronts + other.count, [](Orientation o) { return o != 0; });
  WindingTree tree;
  if (by_winding) build_winding_tree(other.triangles, other_fronts, other.count, tree);
  out.by_winding = by_winding;
  for (int k = 0; k < n; ++k) {
    if (on(k)) continue;
    const int r = root_of(parent, k);
    if (side_of[static_cast<size_t>(r)] < 0) {
      const Triangle& t = out.pieces[static_cast<size_t>(sample[static_cast<size_t>(r)])].triangle;
      const Vec3 middle = {((t.V0.x + t.V1.x) + t.V2.x) / 3, ((t.V0.y + t.V1.y) + t.V2.y) / 3,
                           ((t.V0.z + t.V1.z) + t.V2.z) / 3};
      side_of[static_cast<size_t>(r)] = by_winding ? tree_winding_number(tree, middle) >= 0.5
                                                   : inside_by_rays(middle, other.triangles, other.count);
      ++out.inside_tests;
    }
    out.pieces[static_cast<size_t>(k)].side = side_of[static_cast<size_t>(r)] ? Side::kInside : Side::kOutside;
  }
}

}  // namespace

bool inside_by_rays(const Vec3& p, const Triangle* triangles, int count) {
  int odd = 0, told = 0;
  for (int axis = 0; axis < 3; ++axis) {
    int crossings = 0;
    bool clear = true;
    for (int i = 0; i < count && clear; ++i) {
      const int c = ray_crosses(p, triangles[i], axis);
      if (c < 0) clear = false;
      crossings += c > 0;
    }
    if (!clear) continue;
    ++told;
    odd += crossings % 2;
  }
  return told > 0 && 2 * odd > told;
}

void trim_models(const TriangleTable& model1, const Orientation* fronts1,
                 const TriangleTable& model2, const Orientation* fronts2,
                 const std::vector<FoundSegment>& cut, TrimmedModel& trimmed1,
                 TrimmedModel& trimmed2) {
  std::vector<std::vector<Segment>> on1(static_cast<size_t>(model1.count)),
      on2(static_cast<size_t>(model2.count));
  for (const FoundSegment& f : cut) {
    on1[static_cast<size_t>(f.triangle1)].push_back(f.segment);
    on2[static_cast<size_t>(f.triangle2)].push_back(f.segment);
  }
  // Faces in one plane: each split along the other's edges too.
  std::vector<CoplanarPair> coplanar;
  find_coplanar_pairs(model1, model2, coplanar);
  std::vector<std::vector<int>> partners1(static_cast<size_t>(model1.count)),
      partners2(static_cast<size_t>(model2.count));
  for (const CoplanarPair& pair : coplanar) {
    const Triangle &a = model1.triangles[pair.triangle1], &b = model2.triangles[pair.triangle2];
    Segment edges[3];
    const int on_a = edges_within(a, b, edges);
    on1[static_cast<size_t>(pair.triangle1)].insert(on1[static_cast<size_t>(pair.triangle1)].end(), edges, edges + on_a);
    const int on_b = edges_within(b, a, edges);
    on2[static_cast<size_t>(pair.triangle2)].insert(on2[static_cast<size_t>(pair.triangle2)].end(), edges, edges + on_b);
    partners1[static_cast<size_t>(pair.triangle1)].push_back(pair.triangle2);
    partners2[static_cast<size_t>(pair.triangle2)].push_back(pair.triangle1);
  }
  // Faces in one plane with several of the other's share those faces' edges: each edge once
  // (the same segment twice splits a face as once does).
  // Each face's segments by their ends (the lower first), sorted with their place: a run of
  // equal ends keeps its first, and the segments stay in their order.
  std::vector<std::pair<std::array<double, 6>, int>> by_ends;
  std::vector<Segment> once;
  std::vector<char> repeated;
  for (auto* on : {&on1, &on2}) {
    for (std::vector<Segment>& segments : *on) {
      if (segments.size() < 2) continue;
      by_ends.clear();
      repeated.assign(segments.size(), 0);
      for (size_t k = 0; k < segments.size(); ++k) {
        const Segment& g = segments[k];
        const bool p_first = std::make_tuple(g.P.x, g.P.y, g.P.z) < std::make_tuple(g.Q.x, g.Q.y, g.Q.z);
        const Vec3 &a = p_first ? g.P : g.Q, &b = p_first ? g.Q : g.P;
        // (One that is not finite is kept: no order holds it.)
        if (std::isfinite(a.x + a.y + a.z + b.x + b.y + b.z))
          by_ends.push_back({{a.x, a.y, a.z, b.x, b.y, b.z}, static_cast<int>(k)});
      }
      std::sort(by_ends.begin(), by_ends.end());
      for (size_t k = 1; k < by_ends.size(); ++k) {
        if (by_ends[k].first == by_ends[k - 1].first) repeated[static_cast<size_t>(by_ends[k].second)] = 1;
      }
      once.clear();
      for (size_t k = 0; k < segments.size(); ++k) {
        if (!repeated[k]) once.push_back(segments[k]);
      }
      segments.assign(once.begin(), once.end());
    }
  }
  trim_one(model1, fronts1, on1, partners1, model2, fronts2, trimmed1);
  trim_one(model2, fronts2, on2, partners2, model1, fronts1, trimmed2);
}

}  // namespace tricrux
