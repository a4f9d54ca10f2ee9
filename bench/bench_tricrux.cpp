// Benchmarks on a real pair of parts: the whole run and each stage, the sweep at 250, 500 and
// 1000 triangles a side and the condensing at 500, 1000 and 2000 segments (each per unit of its
// work, so that a change in how the cost grows shows), and the pair test on its own.
// The stages print their console lines on stdout, so the C stream goes to /dev/null and the
// results are reported on stderr.
#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace tricrux {
namespace {

OwnedTriangles g_owned1, g_owned2;
OwnedSegments g_owned_segments;
TriangleTable& g_file1 = g_owned1.table;
TriangleTable& g_file2 = g_owned2.table;
SegmentTable& g_segments = g_owned_segments.table;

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
  ReadTally tally;
  const bool ok = in && load_triangles(in, number, table, tally);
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

// The real pair: two minifig hair pieces from the LDraw library (43751, 17630), 996 triangles
// each, overlapping where they are placed: 594 lines once condensed.
const std::string kPartA = TRICRUX_LIBRARY "/parts/43751.dat";
const std::string kPartB = TRICRUX_LIBRARY "/parts/17630.dat";

bool load_real_pair() {
  return load(read_bytes(kPartA), 1, g_file1) && load(read_bytes(kPartB), 2, g_file2) &&
         g_file1.count == 996 && g_file2.count == 996;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string a = read_bytes(kPartA), b = read_bytes(kPartB);
  FILE* out = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (!load(a, 1, g_file1) || !load(b, 2, g_file2) ||
        !sweep(g_file1, g_file2, g_segments)) {
      state.SkipWithError("cannot read or sweep the real pair");
      break;
    }
    condense(g_segments);
    write_intersection_file(out, "a", "b", "out", g_segments);
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * 996 * 996);  // pairs
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const std::string a = read_bytes(kPartA), b = read_bytes(kPartB);
  for (auto _ : state) {
    if (!load(a, 1, g_file1) || !load(b, 2, g_file2)) state.SkipWithError("cannot read");
    benchmark::DoNotOptimize(g_file1.count);
  }
  state.SetItemsProcessed(state.iterations() * (g_file1.count + g_file2.count));  // triangles
}
BENCHMARK(BM_Read)->Unit(benchmark::kMicrosecond);

// The sweep over the first n triangles of each part: time per pair shows how the cost grows.
void BM_Sweep(benchmark::State& state) {
  if (!load_real_pair()) {
    state.SkipWithError("cannot read the real pair");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  g_file1.count = n < g_file1.count ? n : g_file1.count;
  g_file2.count = n < g_file2.count ? n : g_file2.count;
  for (auto _ : state) {
    if (!sweep(g_file1, g_file2, g_segments)) state.SkipWithError("overflow");
    benchmark::DoNotOptimize(g_segments.count);
  }
  state.SetItemsProcessed(state.iterations() * g_file1.count * g_file2.count);  // pairs
  state.counters["segments"] = g_segments.count;
}
BENCHMARK(BM_Sweep)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Condensing s segments; time per s^2 shows how the cost grows. The real pair's 1,000-odd
// segments are taken whole and repeated shifted for more.
void BM_Condense(benchmark::State& state) {
  if (!load_real_pair() || !sweep(g_file1, g_file2, g_segments)) {
    state.SkipWithError("cannot read or sweep the real pair");
    return;
  }
  std::vector<Segment> found(g_segments.segments, g_segments.segments + g_segments.count);
  const int s = static_cast<int>(state.range(0));
  for (int i = static_cast<int>(found.size()); i < s; ++i) {
    const Segment& from = found[static_cast<size_t>(i) % static_cast<size_t>(g_segments.count)];
    found.push_back({{from.P.x + 100, from.P.y, from.P.z}, {from.Q.x + 100, from.Q.y, from.Q.z}});
  }
  found.resize(static_cast<size_t>(s));
  static OwnedSegments work;
  for (auto _ : state) {
    work.assign(found);
    condense(work.table);
    benchmark::DoNotOptimize(work.table.direction_class[0]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s) * s);  // segment pairs
}
BENCHMARK(BM_Condense)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_Write(benchmark::State& state) {
  if (!load_real_pair() || !sweep(g_file1, g_file2, g_segments)) {
    state.SkipWithError("cannot read or sweep the real pair");
    return;
  }
  condense(g_segments);
  FILE* out = std::fopen("/dev/null", "w");
  for (auto _ : state) write_intersection_file(out, "a", "b", "out", g_segments);
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * g_segments.count);
}
BENCHMARK(BM_Write)->Unit(benchmark::kMicrosecond);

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
