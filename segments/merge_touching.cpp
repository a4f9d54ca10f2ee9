// The second stage of the condensing: each classed head, in table order, absorbs in passes the
// later segments of its class that touch it, found through its class's ends sorted by a key.
#include "segments/segments.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace tricrux {

namespace {

struct ClassEnd {
  double at;  // the end's key in its class (see class_key_of)
  int end;    // 2 * segment + 0 for its P, + 1 for its Q
  // The first place at or after this one whose segment may still be absorbed, or a place on the
  // way to it: ends of finished heads and of absorbed segments are passed over without a look.
  int live;
};

// How a class's ends are ordered for the touching search: by a weighted sum of their coordinates,
// or by x alone where the sum might overflow (see class_key_of).
struct ClassKey {
  bool weighted;
  double window;  // ends further apart in key than this do not touch
};

// What touched one end of the head when that end was last searched, in increasing order. As long
// as the end stays where it was (absorbing a copy or a piece of itself leaves a head's ends as
// they are, and growing moves one of them), the segments that touch it are these, less those
// absorbed since: the runs of that end need not be searched again.
constexpr int kMaxRemembered = 64;
struct RememberedEnd {
  Vec3 at;
  int count;  // -1: more touched than are kept
  int touching[kMaxRemembered];
};

struct Remembered {
  int head;  // -1: nothing remembered
  RememberedEnd ends[2];  // for its P, for its Q
};

// The arrays are placed in the work memory as the stage starts (the directions are no longer
// needed); n is the number of segments.
struct MergeWork {
  ClassEnd* ends;      // 2n + 1: the last one stays live, the search stops there
  int* place;          // 2n: where each end (2 * segment + 0 or 1) went in ends
  int* class_start;    // n + 2: class c holds ends[class_start[c] .. class_start[c + 1])
  ClassKey* class_key;  // n + 1
  int* class_filled;    // n + 1
  Remembered remembered;
};

void place_merge_work(WorkPlacement& placement, int count, MergeWork& merge) {
  const std::size_t n = static_cast<std::size_t>(count);
  merge.ends = place<ClassEnd>(placement, 2 * n + 1);
  merge.place = place<int>(placement, 2 * n);
  merge.class_start = place<int>(placement, n + 2);
  merge.class_key = place<ClassKey>(placement, n + 1);
  merge.class_filled = place<int>(placement, n + 1);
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

const Vec3& end_of(const SegmentTable& table, int end) {
  const Segment& s = table.segments[end >> 1];
  return end & 1 ? s.Q : s.P;
}

// The weights of y and z in a class's key, x + kWeightY * y + kWeightZ * z: each at most 1, so that
// two ends never differ by more in key than in L1 distance, and far from simple fractions, so that
// the ends of parts built on a grid (many sharing one coordinate, such as the tops of the walls
// of a cylinder) rarely share a key unless they share the point.
constexpr double kWeightY = 0.6180339887498949;
constexpr double kWeightZ = 0.41421356237309503;

double end_key(const Vec3& p, bool weighted) {
  return weighted ? (p.x + kWeightY * p.y) + kWeightZ * p.z : p.x;
}

// The key of a class whose ends' L1 norms are at most `most`, and the window that takes in every
// end that may touch a given one.
//
// Why the window never leaves out a touching end. Two ends p, q touch when their computed L1
// distance is below T = kTouchDistance; each of its terms and sums is rounded once and all are
// positive, so the exact |p - q|_1 is below T (1 + 4u), u = 2^-53. The exact keys differ by at
// most that. A computed key is four roundings (two products, two sums) away from its exact value,
// each of at most u times a value below |p|_1 (1 + 2u) (or, underflowing, of less than 1e-300),
// so within 5u * most + 4e-300 of it; the computed difference of two keys is then within
// (T (1 + 4u) + 10u * most + 8e-300)(1 + u) of 0, below the window T (1 + 1e-12) + 1e-12 * most.
// Where most is 1e300 or more the sum might overflow; x alone is exact, and its computed difference
// is a term of the computed L1 distance, so never above it: the window is T itself.
// Classed segments have finite ends (a non-finite direction never measures below the limit), so
// the keys are finite and the order is a true order; the computed difference a - b falls as b
// grows, so the ends within the window of a key form one run of the sorted ends.
ClassKey class_key_of(double most) {
  if (most < 1e300) return ClassKey{true, kTouchDistance * (1 + 1e-12) + most * 1e-12};
  return ClassKey{false, kTouchDistance};
}

// The ends of the classed segments, grouped by class and sorted within each class by its key, so
// that a head finds the segments that may touch it by a search instead of a scan of its whole
// class.
void index_class_ends(const SegmentTable& table, MergeWork& merge) {
  const int classes = table.count;  // classes are numbered 1 .. at most count
  for (int c = 0; c <= classes + 1; ++c) merge.class_start[c] = 0;
  for (int k = 0; k < table.count; ++k) {
    if (table.direction_class[k] > 0) merge.class_start[table.direction_class[k] + 1] += 2;
  }
  for (int c = 1; c <= classes + 1; ++c) merge.class_start[c] += merge.class_start[c - 1];
  for (int c = 1; c <= classes; ++c) merge.class_filled[c] = merge.class_start[c];
  for (int k = 0; k < table.count; ++k) {
    const int cls = table.direction_class[k];
    if (cls <= 0) continue;
    merge.ends[merge.class_filled[cls]++].end = 2 * k;
    merge.ends[merge.class_filled[cls]++].end = 2 * k + 1;
  }
  for (int c = 1; c <= classes; ++c) {
    ClassEnd* const first = merge.ends + merge.class_start[c];
    ClassEnd* const last = merge.ends + merge.class_start[c + 1];
    if (first == last) continue;
    // A head's ends are always ends indexed here (it keeps its own or takes a later segment's),
    // so this bound holds for every end searched for as well.
    double most = 0;
    for (const ClassEnd* e = first; e != last; ++e) {
      most = std::max(most, l1_length(end_of(table, e->end)));
    }
    const ClassKey key = class_key_of(most);
    merge.class_key[c] = key;
    for (ClassEnd* e = first; e != last; ++e) e->at = end_key(end_of(table, e->end), key.weighted);
    std::sort(first, last, [](const ClassEnd& a, const ClassEnd& b) { return a.at < b.at; });
  }
  const int total = merge.class_start[classes + 1];
  for (int i = 0; i <= total; ++i) merge.ends[i].live = i;
  for (int i = 0; i < total; ++i) merge.place[merge.ends[i].end] = i;
}

// The first live place at or after i (halving the paths on the way, so that a run of passed
// places is crossed once).
int next_live(MergeWork& merge, int i) {
  ClassEnd* const ends = merge.ends;
  while (ends[i].live != i) {
    ends[i].live = ends[ends[i].live].live;
    i = ends[i].live;
  }
  return i;
}

// Segment m can no longer be absorbed (it is a head now, or absorbed): its ends are passed over.
void retire(MergeWork& merge, int m) {
  for (const int end : {2 * m, 2 * m + 1}) {
    const int i = merge.place[end];
    merge.ends[i].live = i + 1;
  }
}

// Calls f(m, end), until it returns false, for every end of a later segment m of k's class, still
// in it, whose key lies within the class's window of the key of k's end e: the ends that
// may touch e, which f tells by their distance. Every end pair that touches is met in the run of
// one of k's ends. (The later segments' ends are still those indexed: a segment changes only as a
// head, after every earlier head.) The places passed over are those of earlier heads, of k and
// of absorbed segments: none of them is after k and still in the class.
template <typename F>
void for_each_touching(const SegmentTable& table, MergeWork& merge, int k, const Vec3& e, F f) {
  const int cls = table.direction_class[k];
  ClassEnd* const ends = merge.ends;
  ClassEnd* const begin = ends + merge.class_start[cls];
  const int end = merge.class_start[cls + 1];
  const ClassKey key = merge.class_key[cls];
  const double at = end_key(e, key.weighted);
  const ClassEnd* run = std::partition_point(
      begin, ends + end, [at, key](const ClassEnd& c) { return at - c.at >= key.window; });
  for (int i = next_live(merge, static_cast<int>(run - ends)); i < end && at - ends[i].at > -key.window;
       i = next_live(merge, i + 1)) {
    if (!f(ends[i].end >> 1, ends[i].end)) return;
  }
}


bool same_point(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void remember_end(const SegmentTable& table, MergeWork& merge, int k, const Vec3& e,
                  RememberedEnd& r) {
  r.at = e;
  r.count = 0;
  for_each_touching(table, merge, k, e, [&](int m, int end) {
    if (l1_distance(e, end_of(table, end)) >= kTouchDistance) return true;
    if (r.count == kMaxRemembered) {
      r.count = -1;
      return false;
    }
    r.touching[r.count++] = m;
    return true;
  });
  // Seldom more than a few: sorted by insertion.
  for (int i = 1; i < r.count; ++i) {
    const int m = r.touching[i];
    int j = i;
    for (; j > 0 && r.touching[j - 1] > m; --j) r.touching[j] = r.touching[j - 1];
    r.touching[j] = m;
  }
}

// The first segment after `after` in k's class, still in it, that touches k as k is now; -1 if
// there is none: the same answer as testing every later segment of the class in table order.
int first_touching(const SegmentTable& table, MergeWork& merge, int k, int after) {
  const int cls = table.direction_class[k];
  const Segment& now = table.segments[k];
  Remembered& r = merge.remembered;
  const bool same_head = r.head == k;
  r.head = k;
  int best = -1;
  for (int side = 0; side < 2; ++side) {
    const Vec3& e = side == 0 ? now.P : now.Q;
    RememberedEnd& remembered = r.ends[side];
    if (!same_head || !same_point(remembered.at, e)) remember_end(table, merge, k, e, remembered);
    if (remembered.count >= 0) {
      for (int i = 0; i < remembered.count; ++i) {
        const int m = remembered.touching[i];
        if (m > after && table.direction_class[m] == cls) {
          if (best < 0 || m < best) best = m;
          break;
        }
      }
      continue;
    }
    for_each_touching(table, merge, k, e, [&](int m, int end) {
      if (m > after && (best < 0 || m < best) && l1_distance(e, end_of(table, end)) < kTouchDistance)
        best = m;
      return true;
    });
  }
  return best;
}

}  // namespace

std::size_t merge_work_bytes(int count) { return placed_bytes(place_merge_work, count); }

void merge_touching(SegmentTable& table, void* work) {
  MergeWork merge;
  place_in(work, place_merge_work, table.count, merge);
  index_class_ends(table, merge);
  merge.remembered.head = -1;
  for (int k = 0; k + 1 < table.count; ++k) {
    // Lone segments and merged-away ones absorb nothing.
    if (table.direction_class[k] <= 0) continue;
    retire(merge, k);
    // Passes over the later segments of the class in table order, each absorbing in turn those
    // that touch k as k grows, until a pass absorbs nothing.
    bool merged = true;
    while (merged) {
      merged = false;
      for (int m = first_touching(table, merge, k, k); m >= 0;
           m = first_touching(table, merge, k, m)) {
        absorb(table.segments[k], table.segments[m]);
        table.direction_class[m] = kMergedAway;
        retire(merge, m);
        merged = true;
      }
    }
  }
}

}  // namespace tricrux
