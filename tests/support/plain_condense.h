// The condensing as first written: every later segment of the table tested against each head,
// scanning the whole table each pass, for comparing with the program's own (tests, fuzzers).
#pragma once

#include "segments/segments.h"

#include <vector>

namespace tricrux {
namespace plain {

// Divides out both lengths, so only the angle counts: 0 for parallel segments of either sense, 1
// for directions (1,0,0) and (0,3,0). A zero-length segment gives NaN, which passes no limit.
inline double measure_of(const Segment& k, const Segment& m) {
  const Vec3 dk = sub(k.Q, k.P), dm = sub(m.Q, m.P);
  return (l1_length(cross(dk, dm)) / l1_length(dk)) / l1_length(dm);
}

inline bool touches(const Segment& k, const Segment& m) {
  return l1_distance(k.P, m.P) < kTouchDistance || l1_distance(k.P, m.Q) < kTouchDistance ||
         l1_distance(k.Q, m.Q) < kTouchDistance || l1_distance(k.Q, m.P) < kTouchDistance;
}

// Keeps the farthest pair of ends, one from each segment: on a line, k 0 to 2 and m 2 to 5 score
// 2, 5, 0, 3, so k becomes 0 to 5.
inline void absorb(Segment& k, const Segment& m) {
  const double scores[4] = {l1_distance(k.P, m.P), l1_distance(k.P, m.Q), l1_distance(k.Q, m.P),
                            l1_distance(k.Q, m.Q)};
  int best = 0;
  for (int c = 1; c < 4; ++c) {
    if (scores[c] > scores[best]) best = c;
  }
  const Vec3 far_of_m = best == 0 || best == 2 ? m.P : m.Q;
  if (best < 2) {
    k.Q = far_of_m;
  } else {
    k.P = far_of_m;
  }
}

inline void condense(std::vector<Segment>& seg, std::vector<int>& cls) {
  const int n = static_cast<int>(seg.size());
  cls.assign(n, 0);
  int next = 1;
  for (int k = 0; k < n; ++k, ++next) {
    if (cls[k] != 0) {
      // Cancels the loop's increment, so a segment already classed uses up no number.
      --next;
      continue;
    }
    for (int m = k + 1; m < n; ++m) {
      // A later head also takes over segments that an earlier head classed.
      if (measure_of(seg[k], seg[m]) < kDirectionLimit) cls[k] = cls[m] = next;
    }
  }
  for (int k = 0; k + 1 < n; ++k) {
    if (cls[k] <= 0) continue;
    // Absorbing moves an end of k, so segments already passed over may touch it now.
    for (bool merged = true; merged;) {
      merged = false;
      for (int m = k + 1; m < n; ++m) {
        if (cls[m] != cls[k] || !touches(seg[k], seg[m])) continue;
        absorb(seg[k], seg[m]);
        cls[m] = kMergedAway;
        merged = true;
      }
    }
  }
}

}  // namespace plain
}  // namespace tricrux
