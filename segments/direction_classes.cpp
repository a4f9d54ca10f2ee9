// The first stage of the condensing: every segment's direction class, heads in table order, each
// compared with the later segments whose direction keys lie near its own.
#include "segments/segments.h"

#include <algorithm>
#include <cmath>

namespace tricrux {

namespace {

// A regular segment's two keys (see kKeyWindow), kept beside it so that sorting and scanning
// them reads no other table.
struct KeyedSegment {
  double x, y;
  int segment;
};

// Placed in the work memory as the stage starts, a place per segment each.
struct DirectionWork {
  // Every segment's direction Q - P and its L1 length, formed once (the same values as forming
  // them for each pair).
  double *dx, *dy, *dz;
  double* length;
  KeyedSegment* by_key;  // the regular segments in increasing x
  int* irregular;        // the others, in table order
};

void place_direction_work(WorkPlacement& placement, int count, DirectionWork& dir) {
  const std::size_t n = static_cast<std::size_t>(count);
  dir.dx = place<double>(placement, n);
  dir.dy = place<double>(placement, n);
  dir.dz = place<double>(placement, n);
  dir.length = place<double>(placement, n);
  dir.by_key = place<KeyedSegment>(placement, n);
  dir.irregular = place<int>(placement, n);
}

// |dk x dm| / |dk| / |dm| in L1 terms: 0 for parallel and anti-parallel directions alike,
// independent of position and length. Every stored segment is at least kShortestSegment long,
// so neither division is by zero.
double direction_measure(const DirectionWork& dir, const Vec3& dk, double length_k, int m) {
  const Vec3 w = cross(dk, Vec3{dir.dx[m], dir.dy[m], dir.dz[m]});
  return (l1_length(w) / length_k) / dir.length[m];
}

// Segments of the same direction found without comparing every pair. For a segment whose
// length L lies in [kShortestSegment, 1e150) (a regular one) the keys |dx| / L and |dy| / L are
// the magnitudes of the x and y components of u = d / L, its direction scaled to L1 length 1.
//
// Why a match is never missed. Between regular segments the computed measure is within 1e-14 of
// the exact |u x w|_1 (no product overflows, and what underflows is negligible beside the
// lengths' product), so a match has |u x w|_1 = mu < 1e-4 + 1e-14. Write s w = a u + p with
// p orthogonal to u and the sign s making a > 0: |u|_2 >= 1/sqrt(3) gives |p|_2 <= sqrt(3) mu,
// so |p|_1 <= 3 mu, and |s w|_1 = 1 gives |1 - a| <= |p|_1; hence |u - s w|_1 <= 6 mu, and
// each key differs by at most that, 6.0001e-4, plus a rounding of 1e-15. So every match of a
// segment lies in the run of keys within kKeyWindow of its own; the segments that are not
// regular are compared with every other, as before.
constexpr double kKeyWindow = 1e-3;

bool is_regular(double length) { return length >= kShortestSegment && length < 1e150; }

double key_x(const DirectionWork& dir, int m) { return std::fabs(dir.dx[m]) / dir.length[m]; }
double key_y(const DirectionWork& dir, int m) { return std::fabs(dir.dy[m]) / dir.length[m]; }

}  // namespace

std::size_t direction_work_bytes(int count) { return placed_bytes(place_direction_work, count); }

int assign_direction_classes(SegmentTable& table, void* work) {
  DirectionWork dir;
  place_in(work, place_direction_work, table.count, dir);
  const int count = table.count;
  int regular = 0, irregular = 0;
  for (int k = 0; k < count; ++k) {
    table.direction_class[k] = 0;
    const Vec3 d = sub(table.segments[k].Q, table.segments[k].P);
    dir.dx[k] = d.x, dir.dy[k] = d.y, dir.dz[k] = d.z;
    dir.length[k] = l1_length(d);
    if (is_regular(dir.length[k])) {
      dir.by_key[regular++] = KeyedSegment{key_x(dir, k), key_y(dir, k), k};
    } else {
      dir.irregular[irregular++] = k;
    }
  }
  // Ties in any order: the segments of a head's run are each compared on their own.
  std::sort(dir.by_key, dir.by_key + regular,
            [](const KeyedSegment& a, const KeyedSegment& b) { return a.x < b.x; });
  int next_class = 1;
  for (int k = 0; k < count; ++k) {
    if (table.direction_class[k] != 0) continue;
    const Vec3 dk = {dir.dx[k], dir.dy[k], dir.dz[k]};
    const double length_k = dir.length[k];
    // Each match is set on its own, so the order of the m does not matter; a class that m
    // already has from an earlier head is taken over.
    auto compare = [&](int m) {
      if (m <= k || !(direction_measure(dir, dk, length_k, m) < kDirectionLimit)) return;
      table.direction_class[k] = next_class;
      table.direction_class[m] = next_class;
    };
    if (is_regular(length_k)) {
      const double x = key_x(dir, k), y = key_y(dir, k);
      const KeyedSegment* run = std::partition_point(
          dir.by_key, dir.by_key + regular,
          [x](const KeyedSegment& m) { return m.x < x - kKeyWindow; });
      for (; run != dir.by_key + regular && run->x <= x + kKeyWindow; ++run) {
        if (std::fabs(run->y - y) <= kKeyWindow) compare(run->segment);
      }
      for (int i = 0; i < irregular; ++i) compare(dir.irregular[i]);
    } else {
      for (int m = k + 1; m < count; ++m) compare(m);
    }
    ++next_class;  // a head that matched nothing still uses up its number
  }
  return next_class - 1;
}

}  // namespace tricrux
