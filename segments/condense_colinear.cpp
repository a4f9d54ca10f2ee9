// Direction classes, then endpoint merging, both in table order: the earlier segment of two is
// always the one that absorbs the later, so the result depends on the sweep's discovery order.
#include "segments/segments.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace tricrux {

namespace {

// Every segment's direction Q - P and its L1 length, formed once (the same values as forming
// them for each pair).
double g_dx[kMaxSegments], g_dy[kMaxSegments], g_dz[kMaxSegments];
double g_length[kMaxSegments];

// |dk x dm| / |dk| / |dm| in L1 terms: 0 for parallel and anti-parallel directions alike,
// independent of position and length. Every stored segment is at least kShortestSegment long,
// so neither division is by zero.
double direction_measure(const Vec3& dk, double length_k, int m) {
  const Vec3 w = cross(dk, Vec3{g_dx[m], g_dy[m], g_dz[m]});
  return (l1_length(w) / length_k) / g_length[m];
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

double g_key_x[kMaxSegments], g_key_y[kMaxSegments];
int g_by_key[kMaxSegments];   // the regular segments in increasing key_x (ties by index)
int g_irregular[kMaxSegments];  // the others, in table order

void assign_direction_classes(SegmentTable& table) {
  const int count = table.count;
  int regular = 0, irregular = 0;
  for (int k = 0; k < count; ++k) {
    table.direction_class[k] = 0;
    const Vec3 d = sub(table.segments[k].Q, table.segments[k].P);
    g_dx[k] = d.x, g_dy[k] = d.y, g_dz[k] = d.z;
    g_length[k] = l1_length(d);
    if (g_length[k] >= kShortestSegment && g_length[k] < 1e150) {
      g_key_x[k] = std::fabs(d.x) / g_length[k];
      g_key_y[k] = std::fabs(d.y) / g_length[k];
      g_by_key[regular++] = k;
    } else {
      g_irregular[irregular++] = k;
    }
  }
  std::sort(g_by_key, g_by_key + regular, [](int a, int b) {
    return g_key_x[a] != g_key_x[b] ? g_key_x[a] < g_key_x[b] : a < b;
  });
  int next_class = 1;
  for (int k = 0; k < count; ++k) {
    if (table.direction_class[k] != 0) continue;
    const Vec3 dk = {g_dx[k], g_dy[k], g_dz[k]};
    const double length_k = g_length[k];
    // Each match is set on its own, so the order of the m does not matter; a class that m
    // already has from an earlier head is taken over.
    auto compare = [&](int m) {
      if (m <= k || !(direction_measure(dk, length_k, m) < kDirectionLimit)) return;
      table.direction_class[k] = next_class;
      table.direction_class[m] = next_class;
    };
    if (g_length[k] >= kShortestSegment && g_length[k] < 1e150) {
      const double key_x = g_key_x[k], key_y = g_key_y[k];
      const int* run = std::partition_point(g_by_key, g_by_key + regular, [key_x](int m) {
        return g_key_x[m] < key_x - kKeyWindow;
      });
      for (; run != g_by_key + regular && g_key_x[*run] <= key_x + kKeyWindow; ++run) {
        if (std::fabs(g_key_y[*run] - key_y) <= kKeyWindow) compare(*run);
      }
      for (int i = 0; i < irregular; ++i) compare(g_irregular[i]);
    } else {
      for (int m = k + 1; m < count; ++m) compare(m);
    }
    ++next_class;  // a head that matched nothing still uses up its number
  }
  std::printf("%d distinct direction(s)\n", next_class - 1);
}

// k keeps one of its ends and takes one of m's, whichever pairing is longest; ties go to the
// earlier candidate. The kept end stays in its own field.
void absorb(Segment& k, const Segment& m) {
  int best = 1;
  double best_score = l1_distance(k.P, m.P);
  const double scores[3] = {l1_distance(k.P, m.Q), l1_distance(k.Q, m.P), l1_distance(k.Q, m.Q)};
  for (int c = 0; c < 3; ++c) {
    if (scores[c] > best_score) {
      best = c + 2;
      best_score = scores[c];
    }
  }
  switch (best) {
    case 1: k.Q = m.P; break;
    case 2: k.Q = m.Q; break;
    case 3: k.P = m.P; break;
    default: k.P = m.Q; break;
  }
}

// The ends of the classed segments, grouped by class and sorted within each class along one
// axis, so that a head finds the segments that may touch it by a search instead of a scan of its
// whole class. Two ends touch only when they are closer than the touch distance along every axis
// (an L1 distance as computed is never below any of its terms), and the computed difference
// e - x falls as x grows, so the ends near e along the axis form one run of the sorted ends.
// Classed segments have finite ends (a non-finite direction never measures below the limit),
// so the order is a true order.
struct ClassEnd {
  double at;    // the end's coordinate on its class's axis
  Vec3 end;
  int segment;  // the segment it belongs to
};
ClassEnd g_ends[2 * kMaxSegments];
// Class c holds g_ends[g_class_start[c] .. g_class_start[c + 1]).
int g_class_start[kMaxSegments + 2];
int g_class_axis[kMaxSegments + 1];   // the axis along which class c's ends spread furthest
int g_class_filled[kMaxSegments + 1];
Vec3 g_class_low[kMaxSegments + 1], g_class_high[kMaxSegments + 1];  // the box of class c's ends

void index_class_ends(const SegmentTable& table) {
  const int classes = table.count;  // classes are numbered 1 .. at most count
  for (int c = 0; c <= classes + 1; ++c) g_class_start[c] = 0;
  for (int k = 0; k < table.count; ++k) {
    if (table.direction_class[k] > 0) g_class_start[table.direction_class[k] + 1] += 2;
  }
  for (int c = 1; c <= classes + 1; ++c) g_class_start[c] += g_class_start[c - 1];
  // The spread of each class's ends on every axis decides its axis: parallel lines that start
  // and end at the same x would all be neighbours along x.
  for (int c = 1; c <= classes; ++c) {
    g_class_low[c] = Vec3{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    g_class_high[c] = Vec3{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  }
  for (int k = 0; k < table.count; ++k) {
    const int cls = table.direction_class[k];
    if (cls <= 0) continue;
    for (const Vec3* e : {&table.segments[k].P, &table.segments[k].Q}) {
      Vec3& lo = g_class_low[cls];
      Vec3& hi = g_class_high[cls];
      lo = Vec3{e->x < lo.x ? e->x : lo.x, e->y < lo.y ? e->y : lo.y, e->z < lo.z ? e->z : lo.z};
      hi = Vec3{e->x > hi.x ? e->x : hi.x, e->y > hi.y ? e->y : hi.y, e->z > hi.z ? e->z : hi.z};
    }
  }
  for (int c = 1; c <= classes; ++c) {
    const Vec3 spread = sub(g_class_high[c], g_class_low[c]);
    g_class_axis[c] =
        spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
    g_class_filled[c] = g_class_start[c];
  }
  for (int k = 0; k < table.count; ++k) {
    const int cls = table.direction_class[k];
    if (cls <= 0) continue;
    const int axis = g_class_axis[cls];
    for (const Vec3* e : {&table.segments[k].P, &table.segments[k].Q})
      g_ends[g_class_filled[cls]++] = ClassEnd{coord(*e, axis), *e, k};
  }
  for (int c = 1; c <= classes; ++c) {
    std::sort(g_ends + g_class_start[c], g_ends + g_class_start[c + 1],
              [](const ClassEnd& a, const ClassEnd& b) { return a.at < b.at; });
  }
}

// The first segment after `after` in k's class, still in it, that touches k as k is now; -1 if
// there is none. The same answer as testing every later segment of the class in table order:
// each end pair that touches is met in the run of one of k's ends.
int first_touching(const SegmentTable& table, int k, int after) {
  const int cls = table.direction_class[k];
  const int axis = g_class_axis[cls];
  const ClassEnd* begin = g_ends + g_class_start[cls];
  const ClassEnd* end = g_ends + g_class_start[cls + 1];
  int best = -1;
  for (const Vec3* e : {&table.segments[k].P, &table.segments[k].Q}) {
    const double at = coord(*e, axis);
    const ClassEnd* run = std::partition_point(
        begin, end, [at](const ClassEnd& c) { return at - c.at >= kTouchDistance; });
    for (; run != end && at - run->at > -kTouchDistance; ++run) {
      const int m = run->segment;
      if (m <= after || (best >= 0 && m >= best) || table.direction_class[m] != cls) continue;
      if (l1_distance(*e, run->end) < kTouchDistance) best = m;
    }
  }
  return best;
}

void merge_touching(SegmentTable& table) {
  index_class_ends(table);
  for (int k = 0; k + 1 < table.count; ++k) {
    // Lone segments and merged-away ones absorb nothing.
    if (table.direction_class[k] <= 0) continue;
    // Passes over the later segments of the class in table order, each absorbing in turn those
    // that touch k as k grows, until a pass absorbs nothing.
    bool merged = true;
    while (merged) {
      merged = false;
      for (int m = first_touching(table, k, k); m >= 0; m = first_touching(table, k, m)) {
        absorb(table.segments[k], table.segments[m]);
        table.direction_class[m] = kMergedAway;
        merged = true;
      }
    }
  }
}

}  // namespace

void condense_colinear(SegmentTable& segments) {
  std::printf("Condensing consecutive colinear lines...\n");
  assign_direction_classes(segments);
  merge_touching(segments);
}

}  // namespace tricrux
