// The cut: what every front-end runs once it has the two models' triangles (a run without
// options, flatten mode, the page, the benchmarks): the sweep of every pair, the condensing, and
// the writing of the intersection file.
//
// Contract of this room:
// - cut() runs the three stages once each, one after the other, on tables that the caller owns,
//   with their work tables in work_memory (no allocation where the fixed tables' work fits its
//   static block). It prints nothing: as each stage starts and ends it tells the caller's sink,
//   with what it found so far, and the sweep tells it each triangle of model 1 done.
// - Its segments and lines are exactly those of the stages (sweep.h, segments.h, ldraw.h).
#pragma once

#include "geometry/geometry.h"

#include <cstdio>

namespace tricrux {

enum class CutStage { kSweep, kCondense, kWrite };

// What a cut found, each count set when its stage ends.
struct CutCounts {
  int intersections = 0;  // segments the sweep stored
  int small_lines = 0;    // segments it dropped, shorter than kShortestSegment
  int directions = 0;     // class heads of the condensing: the distinct directions
  int lines_written = 0;  // edge lines of the intersection file
};

// The caller's ears, each call given context; any may be null. A stage that fails is not told
// ended.
struct CutSink {
  void* context;
  void (*stage_starts)(void* context, CutStage stage);
  void (*triangle_done)(void* context, int triangle);  // of model 1, tested against all of model 2
  void (*stage_ends)(void* context, CutStage stage, const CutCounts& counts);
  // Each segment the sweep stores, as it stores it (before the condensing joins any), with the
  // triangles that gave it: i of model 1, j of model 2; given found_context.
  void (*segment_found)(void* context, int i, int j, const Segment& segment) = nullptr;
  void* found_context = nullptr;
};

// Where the intersection file goes: a stream open for writing (null: the cut is not written, and
// lines_written counts what would be) and the three names its header holds.
struct CutOutput {
  FILE* stream;
  const char* model1;
  const char* model2;
  const char* name;
};

// How a cut ended: Failure::kTooManySegments when the segment table is full and cannot grow (no
// later pair tested, the condensing and the writing not run), Failure::kOutOfMemory when the
// system gave no memory for short_of; counts as far as they were found.
struct CutResult {
  bool complete;
  Failure failure;       // when not complete
  const char* short_of;  // for kOutOfMemory: "the triangles of file 2", "the intersection lines"
  CutCounts counts;
};

// Cuts model1 (the sweep's outer loop) against model2 into segments and writes them to output.
CutResult cut(const TriangleTable& model1, const TriangleTable& model2, SegmentTable& segments,
              const CutOutput& output, const CutSink& sink);

}  // namespace tricrux
