// Direction classes, then endpoint merging, both in table order: the earlier segment of two is
// always the one that absorbs the later, so the result depends on the sweep's discovery order.
#include "segments/segments.h"

#include <cmath>
#include <cstdio>

namespace tricrux {

namespace {

// Every segment's direction Q - P and its L1 length, formed once (the same values as forming
// them for each pair), stored coordinate by coordinate for the lanes below.
double g_dx[kMaxSegments + 4], g_dy[kMaxSegments + 4], g_dz[kMaxSegments + 4];
double g_length[kMaxSegments + 4];

// Lanes of the target's vector width, as in the plane filter: each operation is the IEEE
// operation of every lane, so a lane computes what the scalar code computes.
#if defined(__AVX__)
constexpr int kLanes = 4;
#else
constexpr int kLanes = 2;
#endif
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
typedef long long Mask __attribute__((vector_size(kLanes * sizeof(long long))));

Lanes load(const double* p) {
  Lanes v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

Lanes magnitude(Lanes v) {  // fabs per lane: the sign bit cleared
  const Mask no_sign = (Mask){} + 0x7fffffffffffffffLL;
  return (Lanes)((Mask)v & no_sign);
}

// |dk x dm| / |dk| / |dm| in L1 terms: 0 for parallel and anti-parallel directions alike,
// independent of position and length. Every stored segment is at least kShortestSegment long,
// so neither division is by zero.
double direction_measure(const Vec3& dk, double length_k, int m) {
  const Vec3 w = cross(dk, Vec3{g_dx[m], g_dy[m], g_dz[m]});
  return (l1_length(w) / length_k) / g_length[m];
}

// The same for segments m .. m + kLanes - 1 at once: bit i set where m + i has k's direction.
unsigned same_direction_bits(const Vec3& dk, double length_k, int m) {
  const Lanes x = load(g_dx + m), y = load(g_dy + m), z = load(g_dz + m);
  const Lanes wx = dk.y * z - dk.z * y;
  const Lanes wy = dk.z * x - dk.x * z;
  const Lanes wz = dk.x * y - dk.y * x;
  const Lanes measure =
      (((magnitude(wx) + magnitude(wy)) + magnitude(wz)) / length_k) / load(g_length + m);
  const Mask same = measure < kDirectionLimit;
  unsigned bits = 0;
  for (int lane = 0; lane < kLanes; ++lane) bits |= same[lane] ? 1u << lane : 0u;
  return bits;
}

void assign_direction_classes(SegmentTable& table) {
  const int count = table.count;
  for (int k = 0; k < count; ++k) {
    table.direction_class[k] = 0;
    const Vec3 d = sub(table.segments[k].Q, table.segments[k].P);
    g_dx[k] = d.x, g_dy[k] = d.y, g_dz[k] = d.z;
    g_length[k] = l1_length(d);
  }
  int next_class = 1;
  for (int k = 0; k < count; ++k) {
    if (table.direction_class[k] != 0) continue;
    const Vec3 dk = {g_dx[k], g_dy[k], g_dz[k]};
    const double length_k = g_length[k];
    // Each match is set on its own, so the order of the m does not matter; a class that m
    // already has from an earlier head is taken over.
    int m = k + 1;
    for (; m + kLanes <= count; m += kLanes) {
      const unsigned same = same_direction_bits(dk, length_k, m);
      if (same == 0) continue;
      table.direction_class[k] = next_class;
      for (int lane = 0; lane < kLanes; ++lane)
        if (same & (1u << lane)) table.direction_class[m + lane] = next_class;
    }
    for (; m < count; ++m) {
      if (direction_measure(dk, length_k, m) < kDirectionLimit) {
        table.direction_class[k] = next_class;
        table.direction_class[m] = next_class;
      }
    }
    ++next_class;  // a head that matched nothing still uses up its number
  }
  std::printf("%d distinct direction(s)\n", next_class - 1);
}

// True when every end of k is at least the touch distance from every end of m along x. A sum of
// values that are not negative never rounds below any of them, so then every l1_distance of an
// end pair is at least the touch distance too: the pair cannot touch. A NaN never passes.
bool apart_along_x(const Segment& k, const Segment& m) {
  return std::fabs(k.P.x - m.P.x) >= kTouchDistance &&
         std::fabs(k.P.x - m.Q.x) >= kTouchDistance &&
         std::fabs(k.Q.x - m.Q.x) >= kTouchDistance && std::fabs(k.Q.x - m.P.x) >= kTouchDistance;
}

bool touches(const Segment& k, const Segment& m) {
  if (apart_along_x(k, m)) return false;  // most pairs of a class: a few operations each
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

// Each segment's successor in its direction class, in table order (-1 at a class's end): the
// merging visits, for each k, exactly the later segments of k's class in increasing order, as a
// scan of the whole table that skips the other classes would, without the scan.
int g_next_in_class[kMaxSegments];
int g_last_of_class[kMaxSegments + 1];  // classes are numbered 1 .. count

void link_classes(const SegmentTable& table) {
  for (int c = 0; c <= table.count; ++c) g_last_of_class[c] = -1;
  for (int k = table.count - 1; k >= 0; --k) {
    const int cls = table.direction_class[k];
    g_next_in_class[k] = cls > 0 ? g_last_of_class[cls] : -1;
    if (cls > 0) g_last_of_class[cls] = k;
  }
}

void merge_touching(SegmentTable& table) {
  link_classes(table);
  for (int k = 0; k + 1 < table.count; ++k) {
    const int cls = table.direction_class[k];
    if (cls <= 0) continue;  // lone segments and merged-away ones absorb nothing
    bool merged = true;
    while (merged) {
      merged = false;
      for (int* link = &g_next_in_class[k]; *link >= 0;) {
        const int m = *link;
        if (!touches(table.segments[k], table.segments[m])) {
          link = &g_next_in_class[m];
          continue;
        }
        absorb(table.segments[k], table.segments[m]);
        table.direction_class[m] = kMergedAway;
        *link = g_next_in_class[m];  // gone from its class: no later pass or head meets it again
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
