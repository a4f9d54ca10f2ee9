// Benchmarks of tricrux-flatten's work: a real part from the shared library (3001, Brick 2 x 4:
// ten files, 700 triangles), where reading and parsing the files dominate, and a synthetic
// model that writes 100,000 triangles (one 1000-triangle file placed 100 times), where the
// transforms and the number formatting do.
#include "flatten/flatten.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

// Reads, expands and writes model to /dev/null; returns the triangles written.
long long flatten_once(const std::string& model, const std::vector<std::string>& roots) {
  FlattenRun run;
  run.search_folders = library_search_folders(roots);
  FlattenError error;
  const int m = load_model_file(run, model, error);
  if (m < 0 || !expand_model(run, m, error)) return -1;
  FILE* out = std::fopen("/dev/null", "w");
  FlattenCounts counts;
  const long long written =
      write_flattened(run, m, {}, out, counts, error) ? counts.triangles : -1;
  std::fclose(out);
  return written;
}

void BM_FlattenPart3001(benchmark::State& state) {
  const std::string library = TRICRUX_LIBRARY;
  long long triangles = 0;
  for (auto _ : state) triangles = flatten_once(library + "/parts/3001.dat", {library});
  if (triangles != 700) state.SkipWithError("3001.dat did not flatten to 700 triangles");
  state.SetItemsProcessed(state.iterations() * triangles);
}
BENCHMARK(BM_FlattenPart3001)->Unit(benchmark::kMicrosecond);

// A 1000-triangle file with coordinates as real parts write them (four decimals at most), placed
// 100 times. Real models place parts on a grid in quarter turns, which keeps every coordinate a
// short decimal; the second model turns each copy by an angle of its own, which makes nearly
// every coordinate a 17-digit number.
std::string synthetic_model(bool any_angle) {
  const std::string dir = fs::temp_directory_path().string() + "/tricrux_flatten_bench";
  fs::create_directories(dir);
  FILE* part = std::fopen((dir + "/piece.dat").c_str(), "w");
  for (int i = 0; i < 1000; ++i) {
    const double a = i * 0.0062831853;
    std::fprintf(part, "3 16 %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", 10 * std::cos(a),
                 0.0, 10 * std::sin(a), 10 * std::cos(a + 0.01), 24.0, 10 * std::sin(a + 0.01),
                 9.5 * std::cos(a), 12.0, 9.5 * std::sin(a));
  }
  std::fclose(part);
  const std::string name = dir + (any_angle ? "/turned.ldr" : "/grid.ldr");
  FILE* model = std::fopen(name.c_str(), "w");
  for (int k = 0; k < 100; ++k) {
    const double turn = any_angle ? k * 0.1 : (k % 4) * 1.5707963267948966;
    const double c = std::round(std::cos(turn) * 1e6) / 1e6, s = std::round(std::sin(turn) * 1e6) / 1e6;
    std::fprintf(model, "1 16 %d 0 %d %g 0 %g 0 1 0 %g 0 %g piece.dat\n", 20 * (k % 10),
                 20 * (k / 10), c, s, -s, c);
  }
  std::fclose(model);
  return name;
}

void BM_FlattenSynthetic100k(benchmark::State& state) {
  const bool any_angle = state.range(0) != 0;
  const std::string model = synthetic_model(any_angle);
  long long triangles = 0;
  for (auto _ : state) triangles = flatten_once(model, {});
  if (triangles != 100000) state.SkipWithError("the synthetic model did not write 100000");
  state.SetItemsProcessed(state.iterations() * triangles);
  state.SetLabel(any_angle ? "any angle" : "grid, quarter turns");
}
BENCHMARK(BM_FlattenSynthetic100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tricrux

BENCHMARK_MAIN();
