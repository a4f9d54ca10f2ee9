// One run without options: banner, argument check, the three opens, read, read, the cut (sweep,
// condense, write), close. Every table is fixed-size and set up once here; the stages only fill
// them. With an option (flatten mode, flatten_mode.cpp) the models are flattened first and the
// tables sized to them; the cut is the same. A run given a record fills it as it goes.
#include "driver/driver.h"
#include "ldraw/ldraw.h"

#include <cstdio>
#include <cstring>

namespace tricrux {

namespace {

// Reads model file_number from in into table, with its report lines; false after a failure's
// (its status in status).
bool read_model(FILE* in, const char* name, int file_number, TriangleTable& table,
                ReadTally& tally, int& status, RunRecord* record) {
  report_reading(file_number);
  const bool fits = load_triangles(in, table, tally);
  if (record) {
    ModelRecord& model = record->models[file_number - 1];
    model.references = tally.references;
    model.holds = tally.triangles;
    if (fits) record_faces(table, model);
  }
  if (!fits) {
    report_too_many_triangles(file_number);
    note_too_many(name, tally.triangles);
    record_failure(record, Failure::kTooManyTriangles, name, "Too many triangles in file " +
                                                                  std::to_string(file_number));
    status = exit_status(Failure::kTooManyTriangles, Program::kPlain);
    return false;
  }
  report_triangles(table.count, file_number);
  // A read error (the path is a directory, an I/O error) ends a file like its end; a partial
  // model must not pass for the whole one.
  if (std::ferror(in)) {
    report_file_failure(FileFailure::kRead, name, record);
    status = exit_status(Failure::kCannotRead, Program::kPlain);
    return false;
  }
  return true;
}

// The fixed tables of a run, set up once: static rather than on the stack, about a quarter of a
// megabyte, zero-filled once.
struct FixedTables {
  Triangle triangles1[kMaxTriangles];
  Triangle triangles2[kMaxTriangles];
  Segment segments[kMaxSegments];
  int direction_classes[kMaxSegments];
  OutputFile output;
};

// The run on models read as they are.
int run_plain(const char* name1, const char* name2, const char* name_out, RunRecord* record) {
  static FixedTables tables;
  OutputFile& output = tables.output;
  const int file_status = exit_status(Failure::kCannotRead, Program::kPlain);
  FILE* in1 = open_file(name1, "rb");
  if (!in1) {
    report_file_failure(FileFailure::kOpen, name1, record);
    return quit(file_status);
  }
  FILE* in2 = open_file(name2, "rb");
  if (!in2) {
    report_file_failure(FileFailure::kOpen, name2, record);
    return quit(file_status);
  }
  if (output_is_an_input(name_out, in1, in2)) {
    report_file_failure(FileFailure::kCreate, name_out);
    report_line("Output file is one of the input files");
    record_failure(record, Failure::kOutputIsRead, name_out, "Output file is one of the input files");
    return quit(exit_status(Failure::kOutputIsRead, Program::kPlain));
  }
  // Created now, as the run has always done, so that "Can't create file" comes before any
  // reading; but the cut goes into a file beside it that replaces it only when the run
  // succeeds, and a failed run leaves what the output held.
  if (!open_output(name_out, OutputOpening::kLikeARedirect, output)) {
    report_file_failure(FileFailure::kCreate, name_out, record);
    return quit(exit_status(Failure::kCannotWrite, Program::kPlain));
  }
  auto fail = [&](int status) {
    discard_output(output);
    return quit(status);
  };
  const char* const names[3] = {name1, name2, name_out};

  TriangleTable file1{tables.triangles1, 0, kMaxTriangles};
  TriangleTable file2{tables.triangles2, 0, kMaxTriangles};
  ReadTally tally1{}, tally2{};
  // The notes of what was not read come after the report, also after a failure.
  auto notes = [&] {
    note_references(name1, tally1.references, names);
    note_references(name2, tally2.references, names);
  };
  int status = 0;
  if (!read_model(in1, name1, 1, file1, tally1, status, record) ||
      !read_model(in2, name2, 2, file2, tally2, status, record)) {
    if (status == exit_status(Failure::kTooManyTriangles, Program::kPlain)) notes();
    return fail(status);
  }

  SegmentTable segments{tables.segments, tables.direction_classes, 0, kMaxSegments, nullptr,
                        nullptr};
  const CutResult result = cut(file1, file2, segments,
                               CutOutput{output.stream, name1, name2, name_out},
                               report_sink(record));
  if (record) record->counts = result.counts;
  if (!result.complete) {  // the fixed tables' work always fits: the segments are the limit
    report_too_many_segments();
    notes();
    record_failure(record, result.failure, "", "Too many intersection lines found");
    return fail(exit_status(result.failure, Program::kPlain));
  }

  std::fclose(in1);
  std::fclose(in2);
  // A report that could not be shown is no success: the previous cut is kept.
  if (!report_shown("tricrux")) {
    record_failure(record, Failure::kCannotWrite, "", "standard output cannot be written");
    return fail(exit_status(Failure::kCannotWrite, Program::kPlain));
  }
  // Stdio buffers the output: a full disk often shows only at the flush inside fclose.
  if (!commit_output(output)) {
    report_file_failure(FileFailure::kWrite, name_out, record);
    return quit(exit_status(Failure::kCannotWrite, Program::kPlain));
  }
  notes();
  if (record) {
    record->cut_complete = true;
    record_lines(segments, *record);
  }
  return 0;
}

}  // namespace

int run_tricrux(int argc, char* argv[], RunRecord* record) {
  report_banner();
  // Options come first; without one the run is the program as it always was, whatever the
  // environment holds.
  if (argc > 1 && is_flatten_option(argv[1])) return run_flatten_mode(argc, argv, record);
  if (argc != 4) {
    report_usage(false);
    record_failure(record, Failure::kUsage, "", "Usage");
    return quit(exit_status(Failure::kUsage, Program::kPlain));
  }
  return run_plain(argv[1], argv[2], argv[3], record);
}

}  // namespace tricrux
