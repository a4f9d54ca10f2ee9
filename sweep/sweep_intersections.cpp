// Every pair is tested, or proved to give nothing: the pair test runs with each triangle's plane
// formed once instead of once per pair: its two plane rejections and the rejection of intervals
// apart first, then pair_segment, the rest of the same test with the same arithmetic, for each
// survivor (survivor_segments). Blocks of file 2 are left out whole where the pair test is proved
// to reject every pair: off A's plane, and for large models too far from A for any pair to meet
// (the proofs beside the first rejection); no pretest of boxes alone, which the tolerance would
// defeat, so the segments and their order depend on the two tables alone. A pair counts only
// when the test gives a segment and no coplanar flag, so the overlap test of coplanar pairs,
// which can give neither, is left out.
#include "sweep/sweep.h"

namespace tricrux {

namespace {

// Set up per sweep in the work memory, rewritten whole each time.
struct SweepWork {
  TriangleColumns file2_columns;
  int* survivors;
  PlaneValues* a_values;  // A's plane values against each survivor's plane
  Segment* found;
};

void place_sweep_work(WorkPlacement& placement, int count, SweepWork& work) {
  place_columns(placement, count, work.file2_columns);
  // (The first rejection writes columns, repeated ones too, before it maps them to the table and
  // keeps each once.)
  const std::size_t n = static_cast<std::size_t>(padded_columns(count));
  work.survivors = place<int>(placement, padded_columns(count + repeated_columns(count)));
  work.a_values = place<PlaneValues>(placement, n);
  work.found = place<Segment>(placement, n);
}

}  // namespace

std::size_t sweep_work_bytes(int count) { return placed_bytes(place_sweep_work, count); }

SweepResult sweep_intersections(const TriangleTable& file1, const TriangleTable& file2,
                                SegmentTable& segments, void* work_block,
                                const SweepProgress& progress, const SweepChoices& choices) {
  segments.count = 0;
  SweepResult result{SweepEnd::kComplete, 0};
  SweepWork work;
  place_in(work_block, place_sweep_work, file2.count, work);
  fill_columns(file2, work.file2_columns, file1.count, choices.broad_phase);
  const SweepKernels& kernels = choices.kernels ? *choices.kernels : chosen_kernels();

  for (int i = 0; i < file1.count; ++i) {
    const Triangle& a = file1.triangles[i];
    Vec3 normal_a;
    double offset_a;
    triangle_plane(a.V0, a.V1, a.V2, normal_a, offset_a);
    // The survivors come in increasing j, so segments keep their discovery order.
    // Where the columns are ordered for it, the blocks too far from A for any pair to meet go
    // with the first rejection.
    FarBounds far;
    if (work.file2_columns.apart_tested) far = far_bounds(a, normal_a);
    int survivors = kernels.first_rejection(normal_a, offset_a,
                                            work.file2_columns.apart_tested ? &far : nullptr,
                                            work.file2_columns, work.survivors);
    // A triangle far from the other model usually has none: the later stages are not set up.
    int found = 0;
    if (survivors > 0) {
      // The pair test's second rejection, with B's plane formed once for the whole sweep. A
      // coplanar pair (A in B's plane) gives no segment whatever its overlap, so it goes too,
      // and the overlap test in the plane is never run.
      survivors = kernels.second_rejection(a.V0, a.V1, a.V2, work.file2_columns, work.survivors,
                                           survivors, work.a_values);
      // Its last: the intervals on the planes' common line must overlap. Pairs that touch at a
      // vertex give a point, a small line, and go no further.
      if (kernels.last_rejection && survivors > 0) {
        survivors = kernels.last_rejection(a, normal_a, offset_a, file2, work.file2_columns,
                                           work.survivors, survivors, work.a_values,
                                           result.small_lines);
      }
      // Then the rest of the pair test with both planes as formed here, for the segments.
      found = survivor_segments(a, normal_a, offset_a, file2, work.file2_columns, work.survivors,
                                work.a_values, survivors, work.found);
    }
    for (int k = 0; k < found; ++k) {
      const Vec3& seg_p = work.found[k].P;
      const Vec3& seg_q = work.found[k].Q;
      if (l1_distance(seg_p, seg_q) < kShortestSegment) {
        ++result.small_lines;  // counted even when the table is full: a dropped line is no overflow
        continue;
      }
      if (segments.count == segments.capacity) {
        const Growth growth =
            segments.grow ? segments.grow(segments, segments.grow_context) : Growth::kAtLimit;
        if (growth != Growth::kGrown || segments.count >= segments.capacity) {
          result.end = growth == Growth::kNoMemory ? SweepEnd::kNoMemory : SweepEnd::kTableFull;
          return result;
        }
      }
      segments.segments[segments.count] = Segment{seg_p, seg_q};
      ++segments.count;
      if (choices.segment_found) {
        choices.segment_found(choices.context, i, work.survivors[k], segments.segments[segments.count - 1]);
      }
    }
    if (progress.triangle_done) progress.triangle_done(progress.context, i);
  }
  return result;
}

}  // namespace tricrux
