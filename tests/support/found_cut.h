// The cut of two models as the sweep finds it, each segment with the pair of triangles it lies
// on: what the trimming takes, for its tests.
#pragma once

#include "sweep/sweep.h"
#include "tests/support/tables.h"
#include "trim/trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tricrux {

inline std::vector<FoundSegment> found_cut(const std::vector<Triangle>& model1,
                                           const std::vector<Triangle>& model2) {
  static OwnedTriangles owned1, owned2;
  owned1.assign(model1);
  owned2.assign(model2);
  std::vector<FoundSegment> found;
  SweepChoices choices;
  choices.context = &found;
  choices.segment_found = [](void* context, int i, int j, const Segment& s) {
    static_cast<std::vector<FoundSegment>*>(context)->push_back(FoundSegment{s, i, j});
  };
  static std::vector<Segment> places(1 << 20);
  static std::vector<int> classes(places.size());
  SegmentTable segments{places.data(), classes.data(), 0, static_cast<int>(places.size()), nullptr, nullptr};
  EXPECT_NE(sweep_told(owned1.table, owned2.table, segments, choices).find(" found"), std::string::npos);
  return found;
}

}  // namespace tricrux
