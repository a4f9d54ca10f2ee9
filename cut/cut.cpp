// The three stages after reading, in order, each once; the caller hears of each as it goes.
#include "cut/cut.h"

#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"

namespace tricrux {

namespace {

void starts(const CutSink& sink, CutStage stage) {
  if (sink.stage_starts) sink.stage_starts(sink.context, stage);
}

void ends(const CutSink& sink, CutStage stage, const CutCounts& counts) {
  if (sink.stage_ends) sink.stage_ends(sink.context, stage, counts);
}

// Takes counts as they stand at the failure, so the stages that ended before it keep their
// figures.
CutResult failed(Failure failure, const char* short_of, const CutCounts& counts) {
  return CutResult{false, failure, short_of, counts};
}

}  // namespace

CutResult cut(const TriangleTable& model1, const TriangleTable& model2, SegmentTable& segments,
              const CutOutput& output, const CutSink& sink) {
  CutCounts counts;
  starts(sink, CutStage::kSweep);
  // Within the fixed tables the work fits the static block: nothing is allocated.
  void* sweep_work = work_memory(sweep_work_bytes(model2.count));
  // The sweep's work is sized by model 2 alone. Its start has been told by now, so a failure here
  // leaves the sink a start without an end.
  if (!sweep_work) return failed(Failure::kOutOfMemory, "the triangles of file 2", counts);
  SweepChoices choices;
  // The segment listener gets a context of its own, apart from the one the stage and triangle
  // calls share.
  choices.context = sink.found_context;
  choices.segment_found = sink.segment_found;
  const SweepResult swept = sweep_intersections(model1, model2, segments, sweep_work,
                                                SweepProgress{sink.context, sink.triangle_done},
                                                choices);
  // Taken before the end is checked, so that a sweep cut short still reports what it stored.
  counts.intersections = segments.count;
  counts.small_lines = swept.small_lines;
  if (swept.end == SweepEnd::kTableFull) return failed(Failure::kTooManySegments, "", counts);
  if (swept.end == SweepEnd::kNoMemory)
    return failed(Failure::kOutOfMemory, "the intersection lines", counts);
  ends(sink, CutStage::kSweep, counts);

  starts(sink, CutStage::kCondense);
  // This size depends on the sweep's result, so it cannot be asked for earlier; sweep_work is not
  // used past this point.
  void* condense_work = work_memory(condense_work_bytes(segments.count));
  if (!condense_work) return failed(Failure::kOutOfMemory, "the intersection lines", counts);
  counts.directions = condense_colinear(segments, condense_work);
  ends(sink, CutStage::kCondense, counts);

  starts(sink, CutStage::kWrite);
  if (output.stream) {
    counts.lines_written =
        write_intersection_file(output.stream, output.model1, output.model2, output.name, segments);
  } else {
    // A negative class marks a segment that gives no line: classes 0, -1 and 2 add 2.
    for (int i = 0; i < segments.count; ++i) counts.lines_written += segments.direction_class[i] >= 0;
  }
  ends(sink, CutStage::kWrite, counts);
  // On success the failure field means nothing; callers must test complete first.
  return CutResult{true, Failure::kUsage, "", counts};
}

}  // namespace tricrux
