// One run: banner, argument check, the three opens, read, read, sweep, condense, write, close.
// Every table is fixed-size and set up once here; the stages only fill them.
#include "driver/driver.h"
#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"

#include <cstdio>

namespace tricrux {
namespace {

// After a failure the console may be a window that closes with the process: keep the message
// readable until the user presses a key. End of input (or a closed stdin) ends the wait.
int quit(int status) {
  std::fputs("Press <Enter> to quit", stdout);
  std::fflush(stdout);
  std::getchar();
  return status;
}

// Static rather than on the stack: about a quarter of a megabyte, zero-filled once.
TriangleTable g_file1;
TriangleTable g_file2;
SegmentTable g_segments;
OutputFile g_output;

}  // namespace

int run_tricrux(int argc, char* argv[]) {
  std::printf("Tricrux V" TRICRUX_VERSION " - by Dovrin\n\n");
  if (argc != 4) {
    std::printf("Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n");
    return quit(kExitUsage);
  }
  const char* name1 = argv[1];
  const char* name2 = argv[2];
  const char* name_out = argv[3];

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

  // A read error (the path is a directory, an I/O error) ends a file like its end; a partial
  // model must not pass for the whole one.
  if (!load_triangles(in1, 1, g_file1)) return fail(kExitTooManyTriangles);
  if (std::ferror(in1)) {
    std::printf("Can't read file\n%s\n", name1);
    return fail(kExitFile);
  }
  if (!load_triangles(in2, 2, g_file2)) return fail(kExitTooManyTriangles);
  if (std::ferror(in2)) {
    std::printf("Can't read file\n%s\n", name2);
    return fail(kExitFile);
  }

  if (!sweep_intersections(g_file1, g_file2, g_segments)) return fail(kExitTooManySegments);
  condense_colinear(g_segments);
  write_intersection_file(g_output.stream, name1, name2, name_out, g_segments);

  std::fclose(in1);
  std::fclose(in2);
  // Stdio buffers the output: a full disk often shows only at the flush inside fclose.
  if (!commit_output(g_output)) {
    std::printf("Can't write file\n%s\n", name_out);
    return quit(kExitFile);
  }
  return kExitOk;
}

}  // namespace tricrux

int main(int argc, char* argv[]) {
  return tricrux::run_with_utf8_arguments(argc, argv, tricrux::run_tricrux);
}
