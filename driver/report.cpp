// Every line of tricrux's console report, in both modes: the stages print nothing, and the runs
// (main.cpp, flatten_mode.cpp) print through these, in the order a run meets them.
#include "driver/driver.h"
#include "flatten/flatten.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tricrux {

namespace {

// Each heading comes before its stage's work. The context goes unused here, as the text is the
// same with or without a record.
void cut_stage_starts(void*, CutStage stage) {
  switch (stage) {
    case CutStage::kSweep: std::printf("Computing intersections\n"); break;
    case CutStage::kCondense: std::printf("Condensing consecutive colinear lines...\n"); break;
    case CutStage::kWrite: std::printf("Writing output file\n"); break;
  }
}

// Prints one dot per triangle and no newline, so the dots form a row that cut_stage_ends closes.
// context is the record that report_sink put in the sink, null for a run without one. triangle
// counts from 0 and the callback from 1: the first of 12 triangles gives progress(1, 12). The
// total comes from the first model's record, so that has to be filled before the cut starts.
void cut_triangle_done(void* context, int triangle) {
  std::printf(".");
  const RunRecord* record = static_cast<const RunRecord*>(context);
  if (record && record->progress) record->progress(triangle + 1, record->models[0].triangles);
}

void cut_stage_ends(void*, CutStage stage, const CutCounts& counts) {
  switch (stage) {
    case CutStage::kSweep:
      // The leading newline ends the row of dots left by cut_triangle_done; without it the count
      // would stand on the same line as the dots.
      std::printf("\n%d triangle intersections found\n", counts.intersections);
      std::printf("%d small line(s) < %s ignored\n", counts.small_lines, kShortestSegmentText);
      break;
    case CutStage::kCondense: std::printf("%d distinct direction(s)\n", counts.directions); break;
    case CutStage::kWrite: std::printf("%d line(s) written\n", counts.lines_written); break;
  }
}

}  // namespace

void report_banner() { std::printf("Tricrux V" TRICRUX_VERSION " - by Dovrin\n\n"); }

// Neither text holds a conversion, so printf can take the chosen one as its format without further
// arguments.
void report_usage(bool flatten_mode) {
  std::printf(flatten_mode ? "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 "
                             "LdrawFile2 LdrawIntersectionFileOut\n"
                           : "Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n");
}

void report_reading(int file_number) { std::printf("\nRead file %d...\n", file_number); }

void report_triangles(int count, int file_number) {
  std::printf("%d triangles in file %d\n", count, file_number);
}

void report_too_many_triangles(int file_number) {
  std::printf("Too many triangles in file %d\n", file_number);
}

void report_flattened(int files, long long triangles, const Box& box) {
  std::printf("%d file(s) resolved\n", files);
  // Where the faces lie, to place another model against them.
  if (triangles > 0) std::printf("box of the faces: %s\n", box_text(box).c_str());
}

// Prints the cause and the name on two lines, then records the failure under a coarser kind: open
// and read become kCannotRead, create and write kCannotWrite. A caller with a more exact kind
// leaves the record out here and calls record_failure itself, as run_plain does when the output is
// one of the inputs.
void report_file_failure(FileFailure failure, const char* name, RunRecord* record) {
  const char* what = "Can't open file";
  switch (failure) {
    case FileFailure::kOpen: what = "Can't open file"; break;
    case FileFailure::kCreate: what = "Can't create file"; break;
    case FileFailure::kRead: what = "Can't read file"; break;
    case FileFailure::kWrite: what = "Can't write file"; break;
  }
  std::printf("%s\n%s\n", what, name);
  const bool reading = failure == FileFailure::kOpen || failure == FileFailure::kRead;
  record_failure(record, reading ? Failure::kCannotRead : Failure::kCannotWrite, name, what);
}

// Written by length and not as a format, so a percent sign in a file name is printed as it is.
void report_line(const std::string& message) {
  const std::string line = shown_text(message, message.size()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void report_trimming() { std::printf("Trimming\n"); }

void report_trimmed(int file_number, int split, int pieces, int kept, bool by_winding) {
  std::printf("%d face(s) of file %d split into %d piece(s), %d face(s) kept\n", split,
              file_number, pieces, kept);
  // The extra line names the model whose faces were sorted; the missing fronts are those of the
  // other model.
  if (!by_winding) {
    std::printf("file %d: the other model's fronts are not all known (no BFC statements "
                "throughout): inside told by rays\n", file_number);
  }
}

void report_too_many_segments() { std::printf("Too many intersection lines found\n"); }

void report_out_of_memory(const char* what) { std::printf("Not enough memory for %s\n", what); }

// The message goes to standard error because standard output is the stream that failed. errno has
// to be still the one console_written left, so no call may come between the two. run_plain asks
// this before commit_output, so that a false result can still discard the new output.
bool report_shown(const char* program) {
  if (console_written()) return true;
  std::fprintf(stderr, "%s: standard output cannot be written: %s\n", program,
               std::strerror(errno));
  return false;
}

// The record travels as the sink's bare context pointer and must outlive the cut. A null record is
// fine: the lines are printed all the same, and only the progress callback is skipped.
CutSink report_sink(RunRecord* record) {
  return CutSink{record, cut_stage_starts, cut_triangle_done, cut_stage_ends};
}

// The notes on standard error of a run without options, after the report they belong to
// (standard output is flushed first, so that a console shows them in order).
void note_references(const char* name, long long references, const char* const (&names)[3]) {
  if (references == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "tricrux: %s: %lld reference(s) (type 1 lines) not followed; to cut the parts they "
               "name, flatten them through the LDraw library: tricrux -L LIBRARY %s %s %s\n",
               name, references, names[0], names[1], names[2]);
}

// Flushed first, so that the note follows the "Too many triangles" line run_plain has just
// printed.
void note_too_many(const char* name, long long triangles) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "tricrux: %s holds %lld triangles, more than the %d read without options; flatten "
               "mode (-L LIBRARY or --flatten) has no such limit\n",
               name, triangles, kMaxTriangles);
}

}  // namespace tricrux
