// Tables with places of their own, for the tests: the fixed capacities unless asked otherwise,
// and the stages called with the work memory they ask for.
#pragma once

#include "geometry/geometry.h"
#include "segments/segments.h"
#include "sweep/sweep.h"

#include <string>
#include <vector>

namespace tricrux {

struct OwnedTriangles {
  std::vector<Triangle> places;
  TriangleTable table;

  explicit OwnedTriangles(int capacity = kMaxTriangles)
      : places(static_cast<size_t>(capacity)), table{places.data(), 0, capacity} {}
  OwnedTriangles(const OwnedTriangles&) = delete;
  OwnedTriangles& operator=(const OwnedTriangles&) = delete;

  // Holds exactly triangles, in a table of at least the fixed capacity.
  void assign(const std::vector<Triangle>& triangles) {
    const size_t capacity = triangles.size() > static_cast<size_t>(kMaxTriangles)
                                ? triangles.size()
                                : static_cast<size_t>(kMaxTriangles);
    places.assign(capacity, Triangle{});
    for (size_t i = 0; i < triangles.size(); ++i) places[i] = triangles[i];
    table = TriangleTable{places.data(), static_cast<int>(triangles.size()),
                          static_cast<int>(capacity)};
  }
};

// A segment table of fixed capacity (kMaxSegments unless asked), or one that grows.
struct OwnedSegments {
  std::vector<Segment> places;
  std::vector<int> classes;
  SegmentTable table;

  explicit OwnedSegments(int capacity = kMaxSegments)
      : places(static_cast<size_t>(capacity)), classes(static_cast<size_t>(capacity)),
        table{places.data(), classes.data(), 0, capacity, nullptr, nullptr} {}
  OwnedSegments(const OwnedSegments&) = delete;
  OwnedSegments& operator=(const OwnedSegments&) = delete;

  void clear() {
    places.assign(places.size(), Segment{});
    classes.assign(classes.size(), 0);
    table.count = 0;
  }

  // Holds exactly segments, every class 0.
  void assign(const std::vector<Segment>& segments) {
    const size_t capacity = segments.size() > places.size() ? segments.size() : places.size();
    places.assign(capacity, Segment{});
    classes.assign(capacity, 0);
    for (size_t i = 0; i < segments.size(); ++i) places[i] = segments[i];
    table = SegmentTable{places.data(), classes.data(), static_cast<int>(segments.size()),
                         static_cast<int>(capacity), table.grow, table.grow_context};
  }
};

// The stages with the work memory they need. The sweep's result and what it told, as text: a
// dot for each triangle of file 1 told done (an x for one told out of order), then how it ended,
// "<segments> found, <small> small" or "table full" or "no memory".
inline std::string sweep_told(const TriangleTable& file1, const TriangleTable& file2,
                              SegmentTable& segments, const SweepChoices& choices = SweepChoices{}) {
  struct Told {
    std::string text;
    int next = 0;
  } told;
  const SweepProgress progress{&told, [](void* context, int triangle) {
                                 Told& t = *static_cast<Told*>(context);
                                 t.text += triangle == t.next++ ? '.' : 'x';
                               }};
  const SweepResult result = sweep_intersections(
      file1, file2, segments, work_memory(sweep_work_bytes(file2.count)), progress, choices);
  switch (result.end) {
    case SweepEnd::kComplete:
      return told.text + " " + std::to_string(segments.count) + " found, " +
             std::to_string(result.small_lines) + " small";
    case SweepEnd::kTableFull: return told.text + " table full";
    case SweepEnd::kNoMemory: return told.text + " no memory";
  }
  return told.text;
}
// Whether the sweep tested every pair.
inline bool sweep_complete(const TriangleTable& file1, const TriangleTable& file2,
                           SegmentTable& segments) {
  return sweep_intersections(file1, file2, segments, work_memory(sweep_work_bytes(file2.count)),
                             SweepProgress{nullptr, nullptr})
             .end == SweepEnd::kComplete;
}
inline int condense(SegmentTable& segments) {
  return condense_colinear(segments, work_memory(condense_work_bytes(segments.count)));
}

}  // namespace tricrux
