// Benchmarks on a real pair of parts: the whole run and each stage, the sweep at 250, 500 and
// 1000 triangles a side and the condensing at 500, 1000 and 2000 segments (each per unit of its
// work, so that a change in how the cost grows shows), and the pair test on its own. Then flatten
// mode: whole runs on placed pairs of real parts above the fixed tables, and the sweep of placed
// rows of parts at about 1000, 4000 and 16000 triangles a side, per pair.
// Flatten mode prints its report on stdout, so the C stream goes to /dev/null and the results are
// reported on stderr.
#include "cut/cut.h"
#include "driver/driver.h"
#include "flatten/flatten.h"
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

bool load(const std::string& bytes, TriangleTable& table) {
  FILE* in = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  ReadTally tally;
  const bool ok = in && load_triangles(in, table, tally);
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
  return load(read_bytes(kPartA), g_file1) && load(read_bytes(kPartB), g_file2) &&
         g_file1.count == 996 && g_file2.count == 996;
}

void BM_WholeRun(benchmark::State& state) {
  const std::string a = read_bytes(kPartA), b = read_bytes(kPartB);
  FILE* out = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    // The one cut that every front-end runs, told to no one.
    if (!load(a, g_file1) || !load(b, g_file2) ||
        !cut(g_file1, g_file2, g_segments, CutOutput{out, "a", "b", "out"}, CutSink{}).complete) {
      state.SkipWithError("cannot read or cut the real pair");
      break;
    }
  }
  std::fclose(out);
  state.SetItemsProcessed(state.iterations() * 996 * 996);  // pairs
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state) {
  const std::string a = read_bytes(kPartA), b = read_bytes(kPartB);
  for (auto _ : state) {
    if (!load(a, g_file1) || !load(b, g_file2)) state.SkipWithError("cannot read");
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
    if (!sweep_complete(g_file1, g_file2, g_segments)) state.SkipWithError("overflow");
    benchmark::DoNotOptimize(g_segments.count);
  }
  state.SetItemsProcessed(state.iterations() * g_file1.count * g_file2.count);  // pairs
  state.counters["segments"] = g_segments.count;
}
BENCHMARK(BM_Sweep)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Condensing s segments; time per s^2 shows how the cost grows. The real pair's 1,000-odd
// segments are taken whole and repeated shifted for more.
void BM_Condense(benchmark::State& state) {
  if (!load_real_pair() || !sweep_complete(g_file1, g_file2, g_segments)) {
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
  if (!load_real_pair() || !sweep_complete(g_file1, g_file2, g_segments)) {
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

// Flatten mode, the whole run as the program makes it (its console and cut to /dev/null), on the
// placed pairs of examples/real and the two hair pieces at the origin.
const char* const kPlacedPairs[][2] = {
    {TRICRUX_EXAMPLES "/real/plate_2x8.ldr", TRICRUX_EXAMPLES "/real/round_on_plate.ldr"},
    {TRICRUX_EXAMPLES "/real/plate_6x8.ldr", TRICRUX_EXAMPLES "/real/plate_2x8_on_6x8.ldr"},
    {TRICRUX_EXAMPLES "/real/wall_of_five.ldr", TRICRUX_EXAMPLES "/real/round_row.ldr"},
    {TRICRUX_BENCH_PAIRS "/hair_43751.ldr", TRICRUX_BENCH_PAIRS "/hair_17630.ldr"},
};

void BM_FlattenModeRun(benchmark::State& state) {
  const auto& pair = kPlacedPairs[state.range(0)];
  std::string args[] = {"tricrux", "-L", TRICRUX_LIBRARY, pair[0], pair[1], "/dev/null"};
  char* argv[6];
  for (int i = 0; i < 6; ++i) argv[i] = args[i].data();
  for (auto _ : state) {
    if (run_flatten_mode(6, argv) != 0) {
      state.SkipWithError("the run failed");
      break;
    }
  }
  state.SetLabel(std::string(pair[0]).substr(std::string(pair[0]).rfind('/') + 1) + " x " +
                 std::string(pair[1]).substr(std::string(pair[1]).rfind('/') + 1));
}
BENCHMARK(BM_FlattenModeRun)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A wall of Bricks 2 x 4 (700 triangles each) and a row of Bricks 2 x 2 Round (624 each) pushed
// half into it, of at least n triangles a side (bench/pairs/rows.sh writes the same models).
std::string rows_model(int n, bool wall) {
  const int bricks = (n + 699) / 700, rounds = (n + 623) / 624;
  std::string text;
  char line[128];
  for (int i = 0; i < (wall ? bricks : rounds); ++i) {
    if (wall) {
      std::snprintf(line, sizeof line, "1 16 %d 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n", 80 * i);
    } else {
      std::snprintf(line, sizeof line, "1 4 %g -8 -20 1 0 0 0 1 0 0 0 1 3941.dat\n",
                    -40 + 80.0 * bricks * (i + 0.5) / rounds);
    }
    text += line;
  }
  return text;
}

bool flatten_text(const std::string& text, OwnedTriangles& owned) {
  FlattenRun run;
  run.search_folders = library_search_folders({TRICRUX_LIBRARY});
  FlattenError error;
  const int model = load_model_text(run, "rows.ldr", text, error);
  if (model < 0 || !expand_model(run, model, error)) return false;
  owned.places.assign(static_cast<size_t>(run.models[model].triangles), Triangle{});
  owned.table = TriangleTable{owned.places.data(), 0, static_cast<int>(owned.places.size())};
  FlattenCounts counts;
  return flattened_triangles(run, model, owned.table, counts, error);
}

// The sweep of flatten mode at about n triangles a side: time per pair shows how it grows.
void BM_SweepGrowth(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  static OwnedTriangles wall, rounds;
  if (!flatten_text(rows_model(n, true), wall) || !flatten_text(rows_model(n, false), rounds)) {
    state.SkipWithError("cannot flatten the rows");
    return;
  }
  static OwnedSegments found(1 << 16);
  for (auto _ : state) {
    if (!sweep_complete(wall.table, rounds.table, found.table)) state.SkipWithError("overflow");
    benchmark::DoNotOptimize(found.table.count);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(wall.table.count) *
                          rounds.table.count);  // pairs
  state.counters["segments"] = found.table.count;
  state.SetLabel(std::to_string(wall.table.count) + " x " + std::to_string(rounds.table.count));
}
BENCHMARK(BM_SweepGrowth)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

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
