// Direction classes, then endpoint merging, both in table order: the earlier segment of two is
// always the one that absorbs the later, so the result depends on the sweep's discovery order.
#include "segments/segments.h"

#include <cstdio>

namespace tricrux {

namespace {

// |dk x dm| / |dk| / |dm| in L1 terms: 0 for parallel and anti-parallel directions alike,
// independent of position and length. Every stored segment is at least kShortestSegment long,
// so neither division is by zero.
double direction_measure(const Vec3& dk, const Vec3& dm) {
  const Vec3 w = cross(dk, dm);
  return (l1_length(w) / l1_length(dk)) / l1_length(dm);
}

void assign_direction_classes(SegmentTable& table) {
  for (int k = 0; k < table.count; ++k) table.direction_class[k] = 0;
  int next_class = 1;
  for (int k = 0; k < table.count; ++k) {
    if (table.direction_class[k] != 0) continue;
    const Vec3 dk = sub(table.segments[k].Q, table.segments[k].P);
    for (int m = k + 1; m < table.count; ++m) {
      // A class that m already has from an earlier head is taken over.
      const Vec3 dm = sub(table.segments[m].Q, table.segments[m].P);
      if (direction_measure(dk, dm) < kDirectionLimit) {
        table.direction_class[k] = next_class;
        table.direction_class[m] = next_class;
      }
    }
    ++next_class;  // a head that matched nothing still uses up its number
  }
  std::printf("%d distinct direction(s)\n", next_class - 1);
}

bool touches(const Segment& k, const Segment& m) {
  return l1_distance(k.P, m.P) < kTouchDistance || l1_distance(k.P, m.Q) < kTouchDistance ||
         l1_distance(k.Q, m.Q) < kTouchDistance || l1_distance(k.Q, m.P) < kTouchDistance;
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

void merge_touching(SegmentTable& table) {
  for (int k = 0; k + 1 < table.count; ++k) {
    const int cls = table.direction_class[k];
    if (cls <= 0) continue;  // lone segments and merged-away ones absorb nothing
    bool merged = true;
    while (merged) {
      merged = false;
      for (int m = k + 1; m < table.count; ++m) {
        if (table.direction_class[m] != cls) continue;
        if (!touches(table.segments[k], table.segments[m])) continue;
        absorb(table.segments[k], table.segments[m]);
        table.direction_class[m] = kMergedAway;
        merged = true;  // later m are tested against the extended k in this same pass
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
