// Flatten mode: both models flattened in memory through the library, as tricrux-flatten does,
// then cut by the same stages as a plain run, with tables sized to the models instead of the
// fixed ones. Nothing is created or replaced before the cut is complete.
#include "driver/driver.h"
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"
#include "segments/segments.h"
#include "sweep/sweep.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tricrux {

namespace {

constexpr const char* kFlattenUsage =
    "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
    "LdrawIntersectionFileOut\n";

// The segment table of a flatten-mode run lies on the heap and doubles when full, up to
// kMaxFlattenSegments; whether a doubling found no memory.
bool g_segments_out_of_memory = false;

bool grow_segments(SegmentTable& table) {
  if (table.capacity >= kMaxFlattenSegments) return false;
  const int capacity =
      table.capacity > kMaxFlattenSegments / 2 ? kMaxFlattenSegments : 2 * table.capacity;
  void* segments = std::realloc(table.segments, sizeof(Segment) * static_cast<size_t>(capacity));
  if (segments) table.segments = static_cast<Segment*>(segments);
  void* classes =
      segments ? std::realloc(table.direction_class, sizeof(int) * static_cast<size_t>(capacity))
               : nullptr;
  if (!classes) {
    g_segments_out_of_memory = true;
    return false;
  }
  table.direction_class = static_cast<int*>(classes);
  table.capacity = capacity;
  return true;
}

int status_of(const FlattenError& error) {
  switch (error.status) {
    case kFlattenFile: return kExitFile;
    case kFlattenMissing: return kExitMissingReference;
    case kFlattenInvalid: return kExitInvalidModel;
    default: return kExitTooManyTriangles;  // kFlattenTooLarge
  }
}

// One line on standard output, whatever the message holds.
void print_line(const std::string& message) {
  const std::string line = shown_text(message, message.size()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

struct FlattenedModel {
  std::vector<Triangle> triangles;
  TriangleTable table{};
};

// Reads, expands and flattens model file_number (1 or 2) into flat, printing the file's lines of
// the report. Returns kExitOk, or the status after printing why.
int flatten_into(FlattenRun& run, const char* path, int file_number, FlattenedModel& flat) {
  std::printf("\nRead file %d...\n", file_number);
  FlattenError error;
  const int model = load_model_file(run, path, error);
  if (model < 0 || !expand_model(run, model, error)) {
    print_line(error.message);
    return status_of(error);
  }
  flat.triangles.resize(static_cast<size_t>(run.models[model].triangles));
  flat.table = TriangleTable{flat.triangles.data(), 0, static_cast<int>(flat.triangles.size())};
  FlattenCounts counts;
  if (!flattened_triangles(run, model, flat.table, counts, error)) {
    print_line(error.message);
    return status_of(error);
  }
  std::printf("%d file(s) resolved\n", counts.files);
  // Where the faces lie, to place another model against them.
  if (counts.triangles > 0) std::printf("box of the faces: %s\n", box_text(counts.box).c_str());
  std::printf("%d triangles in file %d\n", flat.table.count, file_number);
  return kExitOk;
}

struct Arguments {
  std::vector<std::string> roots;
  std::vector<const char*> positional;
};

// False for a command line that is not understood.
bool parse_arguments(int argc, char* argv[], Arguments& a) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_end || !a.positional.empty() || !is_flatten_option(arg)) {
      if (!options_end && a.positional.empty() && std::strcmp(arg, "--") == 0) {
        options_end = true;
        continue;
      }
      a.positional.push_back(arg);
      continue;
    }
    if (std::strcmp(arg, "-L") == 0) {
      if (i + 1 >= argc) return false;
      a.roots.push_back(argv[++i]);
    }
  }
  return a.positional.size() == 3;
}

OutputFile g_output;

int run(int argc, char* argv[]) {
  Arguments a;
  if (!parse_arguments(argc, argv, a)) {
    std::printf("%s", kFlattenUsage);
    return quit(kExitUsage);
  }
  const char* name1 = a.positional[0];
  const char* name2 = a.positional[1];
  const char* name_out = a.positional[2];
  if (const char* env = std::getenv("LDRAWDIR"); env && *env) a.roots.push_back(env);

  FlattenRun run;
  run.search_folders = library_search_folders(a.roots, &run.root_notes);
  for (const RootNote& note : run.root_notes) print_line("Not a library: " + note.text);
  FlattenedModel flat1, flat2;
  if (const int status = flatten_into(run, name1, 1, flat1); status != kExitOk) return quit(status);
  if (const int status = flatten_into(run, name2, 2, flat2); status != kExitOk) return quit(status);

  // Every file the run read, the models and the library's parts among them, must survive it.
  for (const auto& read : run.file_by_path) {
    if (same_file(name_out, read.first.c_str())) {
      std::printf("Can't create file\n%s\n", name_out);
      print_line("Output file is one of the files read: " + read.first);
      return quit(kExitFile);
    }
  }
  if (!open_output(name_out, OutputOpening::kWhenComplete, g_output)) {
    const int why = errno;
    std::printf("Can't create file\n%s\n", name_out);
    print_line(std::strerror(why));
    return quit(kExitFile);
  }
  auto fail = [](int status) {
    discard_output(g_output);
    return quit(status);
  };
  auto out_of_memory = [&fail](const char* what) {
    std::printf("Not enough memory for %s\n", what);
    return fail(kExitOutOfMemory);
  };

  // Released however the run ends (the segments move as the table grows).
  SegmentTable segments{nullptr, nullptr, 0, 0, grow_segments};
  struct Release {
    SegmentTable& table;
    ~Release() {
      std::free(table.segments);
      std::free(table.direction_class);
    }
  } release{segments};
  segments.segments = static_cast<Segment*>(std::malloc(sizeof(Segment) * kMaxSegments));
  segments.direction_class = static_cast<int*>(std::malloc(sizeof(int) * kMaxSegments));
  if (!segments.segments || !segments.direction_class) return out_of_memory("the segments");
  segments.capacity = kMaxSegments;
  g_segments_out_of_memory = false;
  void* sweep_work = work_memory(sweep_work_bytes(flat2.table.count));
  if (!sweep_work) return out_of_memory("the triangles of file 2");
  if (!sweep_intersections(flat1.table, flat2.table, segments, sweep_work)) {
    if (g_segments_out_of_memory) return out_of_memory("the intersection lines");
    return fail(kExitTooManySegments);
  }
  void* condense_work = work_memory(condense_work_bytes(segments.count));
  if (!condense_work) return out_of_memory("the intersection lines");
  condense_colinear(segments, condense_work);
  write_intersection_file(g_output.stream, name1, name2, name_out, segments);
  if (!report_shown("tricrux")) return fail(kExitFile);
  if (!commit_output(g_output)) {
    std::printf("Can't write file\n%s\n", name_out);
    return quit(kExitFile);
  }
  return kExitOk;
}

}  // namespace

bool is_flatten_option(const char* arg) {
  return std::strcmp(arg, "-L") == 0 || std::strcmp(arg, "--flatten") == 0;
}

int run_flatten_mode(int argc, char* argv[]) {
  // The flattener's tables are standard containers: a model too large for memory ends here.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::printf("Not enough memory for the models\n");
    discard_output(g_output);
    return quit(kExitOutOfMemory);
  }
}

}  // namespace tricrux
