// Flatten mode: both models flattened in memory through the library, as tricrux-flatten does,
// then the same cut as a plain run, with tables sized to the models instead of the fixed ones.
// Nothing is created or replaced before the cut is complete.
#include "driver/driver.h"
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"
#include "trim/trim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace tricrux {

namespace {

int status_of(Failure failure) { return exit_status(failure, Program::kFlattenMode); }

// The segment table of a flatten-mode run lies on the heap and doubles when full, up to
// kMaxFlattenSegments.
Growth grow_segments(SegmentTable& table, void*) {
  if (table.capacity >= kMaxFlattenSegments) return Growth::kAtLimit;
  const int capacity =
      table.capacity > kMaxFlattenSegments / 2 ? kMaxFlattenSegments : 2 * table.capacity;
  void* segments = std::realloc(table.segments, sizeof(Segment) * static_cast<size_t>(capacity));
  if (segments) table.segments = static_cast<Segment*>(segments);
  void* classes =
      segments ? std::realloc(table.direction_class, sizeof(int) * static_cast<size_t>(capacity))
               : nullptr;
  if (!classes) return Growth::kNoMemory;
  table.direction_class = static_cast<int*>(classes);
  table.capacity = capacity;
  return Growth::kGrown;
}

// Reads, expands and flattens model file_number (1 or 2) into flat, with the file's lines of the
// report. Returns 0, or the status after reporting why.
int flatten_into(FlattenRun& run, const char* path, int file_number, FlattenedModel& flat,
                 RunRecord* record, const Palette& palette, bool trimming) {
  report_reading(file_number);
  FlattenError error;
  auto failed = [&] {
    report_line(error.message);
    record_failure(record, error.kind, error.file, error.message, error.line, error.name,
                   error.what);
    return status_of(error.kind);
  };
  const int model = load_model_file(run, path, error);
  if (model < 0 || !expand_model(run, model, error)) return failed();
  flat.triangles.resize(static_cast<size_t>(run.models[model].triangles));
  flat.table = TriangleTable{flat.triangles.data(), 0, static_cast<int>(flat.triangles.size())};
  FlattenCounts counts;
  std::vector<const std::string*>& colours = flat.colours;
  const bool coloured = (record && !palette.by_code.empty()) || trimming;
  if (!flattened_triangles(run, model, flat.table, counts, error, coloured ? &colours : nullptr,
                           trimming ? &flat.fronts : nullptr, trimming ? &flat.halves : nullptr))
    return failed();
  report_flattened(counts.files, counts.triangles, counts.box);
  report_triangles(flat.table.count, file_number);
  if (record && !palette.by_code.empty()) {
    ModelRecord& m = record->models[file_number - 1];
    for (const std::string* colour : colours) record_face_colour(palette, *colour, m.colours);
  }
  if (record) {
    ModelRecord& m = record->models[file_number - 1];
    m.files = counts.files;
    record_faces(flat.table, m);
  }
  return 0;
}

struct Arguments {
  std::vector<std::string> roots;
  std::vector<const char*> positional;
  bool trim = false;
  Keep keep[2] = {{true, false}, {true, false}};  // by default the two joined
  bool keep_given = false;
};

// "N:CLASS" of --keep: N 1 or 2, CLASS outside, inside or all.
bool parse_keep(const char* text, Arguments& a) {
  const std::string t = text;
  if (t.size() < 3 || (t[0] != '1' && t[0] != '2') || t[1] != ':') return false;
  const std::string what = t.substr(2);
  Keep& k = a.keep[t[0] - '1'];
  if (what == "outside") k = Keep{true, false};
  else if (what == "inside") k = Keep{false, true};
  else if (what == "all") k = Keep{true, true};
  else return false;
  a.keep_given = true;
  return true;
}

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
    } else if (std::strcmp(arg, "--trim") == 0) {
      a.trim = true;
    } else if (std::strcmp(arg, "--keep") == 0) {
      if (i + 1 >= argc || !parse_keep(argv[++i], a)) return false;
    }
  }
  return a.positional.size() == 3 && (a.trim || !a.keep_given);
}

int run(int argc, char* argv[], RunRecord* record, OutputFile& output) {
  if (record) record->flatten_mode = true;
  Arguments a;
  if (!parse_arguments(argc, argv, a)) {
    report_usage(true);
    record_failure(record, Failure::kUsage, "", "Usage");
    return quit(status_of(Failure::kUsage));
  }
  const char* name1 = a.positional[0];
  const char* name2 = a.positional[1];
  const char* name_out = a.positional[2];
  if (const char* env = std::getenv("LDRAWDIR"); env && *env) a.roots.push_back(env);

  FlattenRun run;
  run.search_folders = library_search_folders(a.roots, &run.root_notes);
  for (const RootNote& note : run.root_notes) report_line("Not a library: " + note.text);
  // The library's colours, for a record's faces.
  const Palette palette = record ? library_palette(a.roots) : Palette{};
  if (record) record->palette_colours = static_cast<int>(palette.by_code.size());
  FlattenedModel flat1, flat2;
  if (const int status = flatten_into(run, name1, 1, flat1, record, palette, a.trim); status != 0)
    return quit(status);
  if (const int status = flatten_into(run, name2, 2, flat2, record, palette, a.trim); status != 0)
    return quit(status);

  // Every file the run read, the models and the library's parts among them, must survive it.
  for (const auto& read : run.file_by_path) {
    if (same_file(name_out, read.first.c_str())) {
      report_file_failure(FileFailure::kCreate, name_out);
      report_line("Output file is one of the files read: " + read.first);
      record_failure(record, Failure::kOutputIsRead, name_out,
                     "Output file is one of the files read: " + read.first);
      return quit(status_of(Failure::kOutputIsRead));
    }
  }
  if (!open_output(name_out, OutputOpening::kWhenComplete, output)) {
    const int why = errno;
    report_file_failure(FileFailure::kCreate, name_out);
    report_line(std::strerror(why));
    record_failure(record, Failure::kCannotWrite, name_out, std::strerror(why));
    return quit(status_of(Failure::kCannotWrite));
  }
  auto fail = [&output](int status) {
    discard_output(output);
    return quit(status);
  };

  // Released however the run ends (the segments move as the table grows).
  SegmentTable segments{nullptr, nullptr, 0, 0, grow_segments, nullptr};
  struct Release {
    SegmentTable& table;
    ~Release() {
      std::free(table.segments);
      std::free(table.direction_class);
    }
  } release{segments};
  segments.segments = static_cast<Segment*>(std::malloc(sizeof(Segment) * kMaxSegments));
  segments.direction_class = static_cast<int*>(std::malloc(sizeof(int) * kMaxSegments));
  if (!segments.segments || !segments.direction_class) {
    report_out_of_memory("the segments");
    record_failure(record, Failure::kOutOfMemory, "", "Not enough memory for the segments");
    return fail(status_of(Failure::kOutOfMemory));
  }
  segments.capacity = kMaxSegments;
  // A trim takes every segment with its pair, and writes the cut's lines into its own file.
  std::vector<FoundSegment> found;
  CutSink sink = report_sink(record);
  if (a.trim) {
    sink.found_context = &found;
    sink.segment_found = [](void* context, int i, int j, const Segment& segment) {
      static_cast<std::vector<FoundSegment>*>(context)->push_back(FoundSegment{segment, i, j});
    };
  }
  const CutResult result = cut(flat1.table, flat2.table, segments,
                               CutOutput{a.trim ? nullptr : output.stream, name1, name2, name_out},
                               sink);
  if (record) record->counts = result.counts;
  if (!result.complete) {
    if (result.failure == Failure::kOutOfMemory) {
      report_out_of_memory(result.short_of);
    } else {
      report_too_many_segments();
    }
    record_failure(record, result.failure, "", result.failure == Failure::kOutOfMemory
                                                   ? std::string("Not enough memory for ") + result.short_of
                                                   : "Too many intersection lines found");
    return fail(status_of(result.failure));
  }
  if (a.trim) {
    report_trimming();
    TrimmedModel trimmed[2];
    trim_models(flat1.table, flat1.fronts.data(), flat2.table, flat2.fronts.data(), found,
                trimmed[0], trimmed[1]);
    const FlattenedModel flats[2] = {std::move(flat1), std::move(flat2)};
    TrimmedCounts counts[2];
    write_trimmed_file(output.stream, name1, name2, name_out, trimmed, flats, a.keep, segments,
                       counts);
    for (int m = 0; m < 2; ++m) {
      report_trimmed(m + 1, counts[m].split_faces, counts[m].pieces, counts[m].written,
                     trimmed[m].by_winding);
      if (record) record_trimmed(trimmed[m], flats[m], m, a.keep, palette, record->models[m]);
    }
  }
  if (!report_shown("tricrux")) {
    record_failure(record, Failure::kCannotWrite, "", "standard output cannot be written");
    return fail(status_of(Failure::kCannotWrite));
  }
  if (!commit_output(output)) {
    report_file_failure(FileFailure::kWrite, name_out, record);
    return quit(status_of(Failure::kCannotWrite));
  }
  if (record) {
    record->cut_complete = true;
    record_lines(segments, *record);
  }
  return 0;
}

}  // namespace

bool is_flatten_option(const char* arg) {
  return std::strcmp(arg, "-L") == 0 || std::strcmp(arg, "--flatten") == 0 ||
         std::strcmp(arg, "--trim") == 0 || std::strcmp(arg, "--keep") == 0;
}

int run_flatten_mode(int argc, char* argv[], RunRecord* record) {
  // The flattener's tables are standard containers: a model too large for memory ends here.
  // The output, which a run that ends by running out of memory must still discard: two path
  // buffers, static rather than on the stack.
  static OutputFile output;
  try {
    return run(argc, argv, record, output);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("the models");
    record_failure(record, Failure::kOutOfMemory, "", "Not enough memory for the models");
    discard_output(output);
    return quit(status_of(Failure::kOutOfMemory));
  }
}

}  // namespace tricrux
