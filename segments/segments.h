// Segment extraction and condensing: the sweep over all triangle pairs, then the grouping of the
// segments by direction and the merging of touching ones.
//
// Contract of this room:
// - One fixed SegmentTable per run, filled in place; nothing is allocated.
// - Every length and gap is an L1 measure (l1_distance, l1_length), never the Euclidean norm, and
//   every limit is a strict comparison.
// - Console lines go to standard output; a stage that fails has printed its own message and
//   returns false.
#pragma once

#include "geometry/geometry.h"

#include <cmath>
#include <cstddef>

namespace tricrux {

struct Segment {
  Vec3 P, Q;
};

constexpr int kMaxSegments = 2000;

// Direction classes: 0 a segment alone in its direction (or not classed yet), n > 0 its class
// number, kMergedAway a segment absorbed by an earlier one (not written).
constexpr int kMergedAway = -1;

struct SegmentTable {
  Segment segments[kMaxSegments];     // discovery order, indices 0 .. count - 1
  int direction_class[kMaxSegments];
  int count;
};

constexpr double kShortestSegment = 0.001;  // shorter segments are dropped and counted
constexpr double kTouchDistance = 0.001;    // endpoints closer than this touch
constexpr double kDirectionLimit = 0.0001;  // a smaller direction measure is the same direction

// (|a.x - b.x| + |a.y - b.y|) + |a.z - b.z|, summed in that order.
inline double l1_distance(const Vec3& a, const Vec3& b) {
  return (std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) + std::fabs(a.z - b.z);
}

// (|v.x| + |v.y|) + |v.z|, summed in that order.
inline double l1_length(const Vec3& v) {
  return (std::fabs(v.x) + std::fabs(v.y)) + std::fabs(v.z);
}

// The sweep and the condensing run one after the other, and neither keeps anything in its work
// tables for the other (what they hand on is in the SegmentTable), so their tables share one
// block of kWorkBytes: a run touches fewer pages. Each stage places its tables there on entry
// and checks that they fit.
constexpr std::size_t kWorkBytes = 256 * 1024;
void* shared_work_memory();

// Tests every triangle of file1 (outer loop) against every triangle of file2 (inner loop) and
// stores each crossing segment of l1 length kShortestSegment or more in segments, in the order
// found, with its ends as the pair test gave them; coplanar pairs add nothing. Prints
// "Computing intersections", a dot per file-1 triangle and the two counts.
// Returns false, after printing "Too many intersection lines found", when a segment is found
// while kMaxSegments are stored. Does not touch the direction classes.
bool sweep_intersections(const TriangleTable& file1, const TriangleTable& file2,
                         SegmentTable& segments);

// Gives every segment a direction class (heads in table order, later heads take over matches),
// then lets each classed segment absorb the later segments of its class that touch one of its
// ends, each time becoming the longest of the four end pairings; absorbed segments get
// kMergedAway. Prints the start line and the number of class heads.
void condense_colinear(SegmentTable& segments);

}  // namespace tricrux
