// Direction classes, then endpoint merging, both in table order: the earlier segment of two is
// always the one that absorbs the later, so the result depends on the sweep's discovery order.
#include "segments/segments.h"

#include <cstdio>

namespace tricrux {

void condense_colinear(SegmentTable& segments) {
  std::printf("Condensing consecutive colinear lines...\n");
  // The stages run one after the other: each places its tables in the shared work memory.
  assign_direction_classes(segments, shared_work_memory());
  merge_touching(segments, shared_work_memory());
}

}  // namespace tricrux
