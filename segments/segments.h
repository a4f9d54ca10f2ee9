// Condensing: the segments that the sweep found, grouped by direction and joined where they
// continue one another.
//
// Contract of this room:
// - Works in place on the SegmentTable: endpoints and direction classes change, the count and
//   the slots never do; nothing is allocated (the work tables are placed in the work memory that
//   the caller hands over, condense_work_bytes of it).
// - The result is exactly that of the plain all-pairs definition (every head against every later
//   segment, every pass from the next slot on); the indexes below only skip pairs that cannot
//   match or touch, which the comparisons themselves prove.
// - Every length and gap is an L1 measure and every limit a strict comparison.
// - Nothing is printed: the number of class heads (distinct directions) is returned.
#pragma once

#include "geometry/geometry.h"

#include <cstddef>

namespace tricrux {

// Gives every segment a direction class (heads in table order, later heads take over matches),
// then lets each classed segment absorb the later segments of its class that touch one of its
// ends, each time becoming the longest of the four end pairings; absorbed segments get
// kMergedAway. work holds at least condense_work_bytes(segments.count) bytes. Returns the number
// of class heads, the lone ones included: the distinct directions.
int condense_colinear(SegmentTable& segments, void* work);
std::size_t condense_work_bytes(int count);

// Its two stages, each placing its work tables in work, at least its *_work_bytes(table.count)
// bytes: the classes, returning the number of class heads; then the merging of touching segments.
int assign_direction_classes(SegmentTable& table, void* work);
void merge_touching(SegmentTable& table, void* work);
std::size_t direction_work_bytes(int count);
std::size_t merge_work_bytes(int count);

}  // namespace tricrux
