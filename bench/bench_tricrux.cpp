// Benchmarks of the stages that cost: the pair test on its own, the whole sweep and condensing on
// the worst-case workload (two 1000-triangle tubes crossing along long curves), and the reader.
// The stages print their console lines on stdout, so the C stream goes to /dev/null and the
// results are reported on stderr.
#include "ldraw/ldraw.h"
#include "segments/segments.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace tricrux {
namespace {

TriangleTable g_file1, g_file2;
SegmentTable g_segments;

std::string read_bytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
  }
  return bytes;
}

bool load(const std::string& bytes, int number, TriangleTable& table) {
  FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  const bool ok = in && load_triangles(in, number, table);
  if (in) std::fclose(in);
  return ok;
}

struct Pair {
  Triangle a, b;
};

// A mix as a sweep meets it: mostly rejected by either plane, some crossings, some coplanar.
std::vector<Pair> pair_mix() {
  const Triangle a = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
  return {
      {a, {{1, 1, 1}, {2, 1, 1}, {1, 2, 3}}},       // above A's plane
      {a, {{1, 1, 2}, {3, 1, 5}, {1, 3, 4}}},       // above A's plane
      {a, {{9, 0, -1}, {9, 0, 1}, {9, 1, 0}}},      // A on one side of B's plane
      {a, {{1, 1, -1}, {1, 1, 1}, {3, 1, 0}}},      // crossing
      {a, {{3, 3, -1}, {3, 3, 1}, {5, 3, 0}}},      // intervals apart
      {a, {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}},       // coplanar, overlapping
      {a, {{1, 1, 5}, {2, 1, 6}, {1, 2, 7}}},       // above A's plane
      {a, {{-3, -3, -2}, {-2, -3, -1}, {-3, -2, -1}}},  // below A's plane
  };
}

void BM_PairTest(benchmark::State& state) {
  const std::vector<Pair> pairs = pair_mix();
  for (auto _ : state) {
    for (const Pair& p : pairs) {
      int flag;
      Vec3 seg_p, seg_q;
      benchmark::DoNotOptimize(tri_tri_intersect_with_isectline(
          p.a.V0, p.a.V1, p.a.V2, p.b.V0, p.b.V1, p.b.V2, flag, seg_p, seg_q));
      benchmark::DoNotOptimize(seg_p);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_PairTest);

void BM_SweepAndCondense(benchmark::State& state) {
  if (!load(read_bytes(TRICRUX_EXAMPLES "/tube_a.ldr"), 1, g_file1) ||
      !load(read_bytes(TRICRUX_EXAMPLES "/tube_b.ldr"), 2, g_file2) || g_file1.count != 1000 ||
      g_file2.count != 1000) {
    state.SkipWithError("cannot read examples/tube_a.ldr and tube_b.ldr");
    return;
  }
  for (auto _ : state) {
    if (!sweep_intersections(g_file1, g_file2, g_segments)) state.SkipWithError("overflow");
    condense_colinear(g_segments);
    benchmark::DoNotOptimize(g_segments.count);
  }
  state.SetItemsProcessed(state.iterations() * 1000 * 1000);  // pairs
  state.counters["segments"] = g_segments.count;
}
BENCHMARK(BM_SweepAndCondense)->Unit(benchmark::kMillisecond);

void BM_LoadTriangles(benchmark::State& state) {
  const std::string bytes = read_bytes(TRICRUX_EXAMPLES "/tube_a.ldr");
  for (auto _ : state) {
    if (!load(bytes, 1, g_file1)) state.SkipWithError("cannot read examples/tube_a.ldr");
    benchmark::DoNotOptimize(g_file1.count);
  }
  state.SetItemsProcessed(state.iterations() * 1000);  // triangles
}
BENCHMARK(BM_LoadTriangles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tricrux

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::cout.flush();
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_None);
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
