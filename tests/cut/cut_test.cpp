// The one cut that every front-end runs: what it tells its sink, against the report that the
// program prints from it, and its failures.
#include "cut/cut.h"
#include "ldraw/ldraw.h"
#include "tests/support/memory_file.h"
#include "tests/support/run_tricrux.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tricrux {
namespace {

// Everything a sink was told, in order, as text: "sweep{" ... "}" with a dot per triangle.
struct Recorder {
  std::string told;
  int next_triangle = 0;
  CutCounts ended[3];
};

const char* stage_name(CutStage stage) {
  return stage == CutStage::kSweep ? "sweep" : stage == CutStage::kCondense ? "condense" : "write";
}

CutSink recording(Recorder& r) {
  return CutSink{&r,
                 [](void* c, CutStage stage) {
                   static_cast<Recorder*>(c)->told += std::string(stage_name(stage)) + "{";
                 },
                 [](void* c, int triangle) {
                   Recorder& r = *static_cast<Recorder*>(c);
                   r.told += triangle == r.next_triangle++ ? '.' : 'x';
                 },
                 [](void* c, CutStage stage, const CutCounts& counts) {
                   Recorder& r = *static_cast<Recorder*>(c);
                   r.told += "}";
                   r.ended[static_cast<int>(stage)] = counts;
                 }};
}

bool read_into(const std::string& path, TriangleTable& table) {
  FILE* in = std::fopen(path.c_str(), "rb");
  ReadTally tally;
  const bool ok = in && load_triangles(in, table, tally);
  if (in) std::fclose(in);
  return ok;
}

// The number that stands before text on its line of the report.
int count_before(const std::string& report, const std::string& text) {
  const size_t at = report.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  if (at == std::string::npos) return -1;
  const size_t start = report.rfind('\n', at) + 1;
  return std::stoi(report.substr(start, at - start));
}

// The bundled example through the entry: the counts it tells equal the program's report lines,
// the stages come in order, and the file is the program's, byte for byte.
TEST(Cut, ToldCountsAreTheReportsLines) {
  const std::string examples = TRICRUX_EXAMPLES;
  OwnedTriangles a, b;
  OwnedSegments segments;
  ASSERT_TRUE(read_into(examples + "/cylinder.ldr", a.table));
  ASSERT_TRUE(read_into(examples + "/plate.ldr", b.table));
  Recorder r;
  FILE* out = scratch_stream();
  const CutResult result =
      cut(a.table, b.table, segments.table, CutOutput{out, "cylinder.ldr", "plate.ldr", "cut.ldr"},
          recording(r));
  const std::string written = contents_of(out);
  std::fclose(out);
  ASSERT_TRUE(result.complete);
  EXPECT_EQ(r.told, "sweep{" + std::string(static_cast<size_t>(a.table.count), '.') +
                        "}condense{}write{}");

  const std::string dir = fresh_folder();
  const RunResult run = run_tricrux({examples + "/cylinder.ldr", examples + "/plate.ldr", "cut.ldr"}, dir);
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(result.counts.intersections, count_before(run.out, " triangle intersections found\n"));
  EXPECT_EQ(result.counts.small_lines, count_before(run.out, " small line(s) < 0.001 ignored\n"));
  EXPECT_EQ(result.counts.directions, count_before(run.out, " distinct direction(s)\n"));
  EXPECT_EQ(result.counts.lines_written, count_before(run.out, " line(s) written\n"));
  EXPECT_GT(result.counts.lines_written, 10);
  // Each stage is told its counts as it ends: the later ones are not known yet.
  EXPECT_EQ(r.ended[0].intersections, result.counts.intersections);
  EXPECT_EQ(r.ended[0].directions, 0);
  EXPECT_EQ(r.ended[1].directions, result.counts.directions);
  EXPECT_EQ(r.ended[1].lines_written, 0);
  EXPECT_EQ(r.ended[2].lines_written, result.counts.lines_written);
  std::string program_cut = read_file(dir + "/cut.ldr");
  const std::string header = "0 Intersection " + examples + "/cylinder.ldr " + examples +
                             "/plate.ldr\n0 Name: cut.ldr\n";
  ASSERT_EQ(program_cut.rfind(header, 0), 0u);
  EXPECT_EQ(program_cut.substr(header.size()),
            written.substr(std::string("0 Intersection cylinder.ldr plate.ldr\n0 Name: cut.ldr\n").size()));

  // Not written, the cut counts the lines all the same.
  Recorder quiet;
  const CutResult unwritten = cut(a.table, b.table, segments.table, CutOutput{nullptr, "", "", ""},
                                  recording(quiet));
  EXPECT_EQ(unwritten.counts.lines_written, result.counts.lines_written);
}

// A full table ends the cut after the sweep's dots: no stage is told ended, nothing written.
TEST(Cut, AFullTableEndsItAfterTheSweep) {
  OwnedTriangles a, b;
  OwnedSegments segments(10);
  a.assign({{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, {{0, 0, 1}, {100, 0, 1}, {0, 100, 1}}});
  std::vector<Triangle> crossers;
  for (int i = 0; i < 8; ++i) {
    const double x = 1.5 + i;
    crossers.push_back({{x, 1, -1}, {x, 5, -1}, {x, 2, 3}});
  }
  b.assign(crossers);
  Recorder r;
  FILE* out = scratch_stream();
  const CutResult result =
      cut(a.table, b.table, segments.table, CutOutput{out, "a", "b", "c"}, recording(r));
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.failure, Failure::kTooManySegments);
  EXPECT_EQ(r.told, "sweep{.");  // the first triangle's 8 fit, the second's do not
  EXPECT_EQ(contents_of(out), "");
  std::fclose(out);
}

}  // namespace
}  // namespace tricrux
