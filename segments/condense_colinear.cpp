// Direction classes, then endpoint merging, both in table order: the earlier segment of two is
// always the one that absorbs the later, so the result depends on the sweep's discovery order.
#include "segments/segments.h"

namespace tricrux {

std::size_t condense_work_bytes(int count) {
  const std::size_t classes = direction_work_bytes(count), merging = merge_work_bytes(count);
  return classes > merging ? classes : merging;
}

int condense_colinear(SegmentTable& segments, void* work) {
  // The stages run one after the other: each places its tables in the same work memory.
  const int directions = assign_direction_classes(segments, work);
  merge_touching(segments, work);
  return directions;
}

}  // namespace tricrux
