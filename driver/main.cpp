// One run: banner, argument check, the three opens, read, read, sweep, condense, write, close.
// Without options every table is fixed-size and set up once here; the stages only fill them.
// With an option (flatten mode, flatten_mode.cpp) the models are flattened first and the tables
// sized to them.
#include "driver/driver.h"
#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"

#include <cstdio>
#include <cstring>

namespace tricrux {

namespace {

// Static rather than on the stack: about a quarter of a megabyte, zero-filled once.
Triangle g_triangles1[kMaxTriangles];
Triangle g_triangles2[kMaxTriangles];
Segment g_segment_places[kMaxSegments];
int g_direction_classes[kMaxSegments];
OutputFile g_output;

// Notes on standard error for a model read as it is, after the report it belongs to (standard
// output is flushed first, so that a console shows them in order). Standard output is untouched.
void note_references(const char* name, const ReadTally& tally, const char* const (&names)[3]) {
  if (tally.references == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr,
               "tricrux: %s: %lld reference(s) (type 1 lines) not followed; to cut the parts they "
               "name, flatten them through the LDraw library: tricrux -L LIBRARY %s %s %s\n",
               name, tally.references, names[0], names[1], names[2]);
}

void note_too_many(const char* name, const ReadTally& tally) {
  std::fflush(stdout);
  std::fprintf(stderr,
               "tricrux: %s holds %lld triangles, more than the %d read without options; flatten "
               "mode (-L LIBRARY or --flatten) has no such limit\n",
               name, tally.triangles, kMaxTriangles);
}

// The run on models read as they are.
int run_plain(const char* name1, const char* name2, const char* name_out) {
  FILE* in1 = open_file(name1, "rb");
  if (!in1) {
    std::printf("Can't open file\n%s\n", name1);
    return quit(kExitFile);
  }
  FILE* in2 = open_file(name2, "rb");
  if (!in2) {
    std::printf("Can't open file\n%s\n", name2);
    return quit(kExitFile);
  }
  if (output_is_an_input(name_out, in1, in2)) {
    std::printf("Can't create file\n%s\n", name_out);
    std::printf("Output file is one of the input files\n");
    return quit(kExitFile);
  }
  // Created now, as the run has always done, so that "Can't create file" comes before any
  // reading; but the cut goes into a file beside it that replaces it only when the run
  // succeeds, and a failed run leaves what the output held.
  if (!open_output(name_out, OutputOpening::kLikeARedirect, g_output)) {
    std::printf("Can't create file\n%s\n", name_out);
    return quit(kExitFile);
  }
  auto fail = [](int status) {
    discard_output(g_output);
    return quit(status);
  };
  const char* const names[3] = {name1, name2, name_out};

  // A read error (the path is a directory, an I/O error) ends a file like its end; a partial
  // model must not pass for the whole one.
  TriangleTable file1{g_triangles1, 0, kMaxTriangles};
  TriangleTable file2{g_triangles2, 0, kMaxTriangles};
  ReadTally tally1, tally2;
  if (!load_triangles(in1, 1, file1, tally1)) {
    note_too_many(name1, tally1);
    note_references(name1, tally1, names);
    return fail(kExitTooManyTriangles);
  }
  if (std::ferror(in1)) {
    std::printf("Can't read file\n%s\n", name1);
    return fail(kExitFile);
  }
  if (!load_triangles(in2, 2, file2, tally2)) {
    note_too_many(name2, tally2);
    note_references(name1, tally1, names);
    note_references(name2, tally2, names);
    return fail(kExitTooManyTriangles);
  }
  if (std::ferror(in2)) {
    std::printf("Can't read file\n%s\n", name2);
    return fail(kExitFile);
  }

  SegmentTable segments{g_segment_places, g_direction_classes, 0, kMaxSegments, nullptr};
  // The fixed tables' work fits the static block: work_memory allocates nothing here.
  if (!sweep_intersections(file1, file2, segments, work_memory(sweep_work_bytes(kMaxTriangles)))) {
    note_references(name1, tally1, names);
    note_references(name2, tally2, names);
    return fail(kExitTooManySegments);
  }
  condense_colinear(segments, work_memory(condense_work_bytes(kMaxSegments)));
  write_intersection_file(g_output.stream, name1, name2, name_out, segments);

  std::fclose(in1);
  std::fclose(in2);
  // A report that could not be shown is no success: the previous cut is kept.
  if (!report_shown("tricrux")) return fail(kExitFile);
  // Stdio buffers the output: a full disk often shows only at the flush inside fclose.
  if (!commit_output(g_output)) {
    std::printf("Can't write file\n%s\n", name_out);
    return quit(kExitFile);
  }
  note_references(name1, tally1, names);
  note_references(name2, tally2, names);
  return kExitOk;
}

}  // namespace

int run_tricrux(int argc, char* argv[]) {
  std::printf("Tricrux V" TRICRUX_VERSION " - by Dovrin\n\n");
  // Options come first; without one the run is the program as it always was, whatever the
  // environment holds.
  if (argc > 1 && is_flatten_option(argv[1])) return run_flatten_mode(argc, argv);
  if (argc != 4) {
    std::printf("Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n");
    return quit(kExitUsage);
  }
  return run_plain(argv[1], argv[2], argv[3]);
}

}  // namespace tricrux

int main(int argc, char* argv[]) {
  return tricrux::run_with_utf8_arguments(argc, argv, tricrux::run_tricrux);
}
