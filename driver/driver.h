// Command-line driver: the two programs' `main`s (the order of the steps, the console report,
// the exit statuses); the output that takes its file's place when complete is system/'s.
//
//   tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut
//   tricrux [-L DIR]... [--flatten] LdrawFile1 LdrawFile2 LdrawIntersectionFileOut
//
// The second form (any option: flatten mode) flattens both models through the library first and
// sizes its tables to them. Exit statuses (every failure prints "Press <Enter> to quit" and waits
// for one character):
//   0  all stages ran and the output was written
//   1  not exactly three arguments (after the options)
//   2  an input cannot be opened or read, or the output cannot be created or written
//      (also when the output names one of the inputs, or in flatten mode any file read)
//   3  more than 1000 triangles in an input; in flatten mode more than 10,000,000, references
//      nested deeper than 64 levels, or a point placed beyond the range of a double
//   4  more than 2000 intersection segments; in flatten mode more than 10,000,000
//   5  flatten mode: a reference names a file that is nowhere to be found
//   6  flatten mode: a malformed line, a refused reference name, a reference cycle
//   7  flatten mode: not enough memory for the tables
// After any failure the output holds what it held; without options a new output is the empty
// file the run created, in flatten mode nothing is created. Standard output that cannot be
// written (a full disk) is a failure too: status 2, the reason on standard error.
//
//   tricrux-flatten [-L DIR]... [--near FILE [--margin D]] [--box X1,Y1,Z1,X2,Y2,Z2] MODEL OUT
//
// Exit statuses (exit_status, Program::kFlattener): 1 usage, 2 a file, 3 a missing reference,
// 4 a malformed line, refused name or cycle, 5 past the limits; every failure writes one line on
// standard error and leaves OUT as it was.
#pragma once

#include "cut/cut.h"
#include "geometry/geometry.h"
#include "trim/trim.h"
#include "system/system.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tricrux {

// The three ways to run, each with its own exit statuses.
enum class Program { kPlain, kFlattenMode, kFlattener };

// The exit status of failure in program (exit_status.cpp: one table); 0 is success.
int exit_status(Failure failure, Program program);

// What a run of tricrux found, for a caller that asks for more than its console (the page): its
// status, its failure, and each model's faces and the cut's lines as the run had them.
struct ModelRecord {
  int triangles = 0;           // read or flattened
  long long references = 0;    // without options: type 1 lines not followed
  long long holds = 0;         // without options: triangles the file holds, past the table too
  int files = -1;              // flatten mode: files its references reached; -1 without options
  std::vector<float> faces;    // x y z of each triangle's vertices, in the cut's order; those
                               // with a coordinate that is not finite left out
  std::vector<float> colours;  // flatten mode, with a palette: r g b a vertex in [0, 1], -1 none
  // A trim: the pieces it keeps and those it drops, as faces (and their colours, as colours),
  // each piece in the winding of its face.
  bool trimmed = false;
  std::vector<float> kept, dropped, kept_colours, dropped_colours;
};
struct RunRecord {
  int status = 0;
  bool failed = false;
  Failure failure = Failure::kUsage;  // when failed
  std::string file;                   // the file it names ("" none)
  long long line = 0;                 // its line (0: none, or the file as a whole)
  std::string name;                   // a reference's name as written
  std::string message;                // the program's one-line message
  std::string reason;                 // the message without the file and line before it
  bool flatten_mode = false;
  CutCounts counts;
  bool cut_complete = false;
  ModelRecord models[2];
  std::vector<float> lines;  // x y z of both ends of each written line, finite ones
  int palette_colours = 0;   // colours read from the library's LDConfig.ldr
  // Told, when set, each triangle of model 1 that the cut has tested (done of total): the run's
  // own progress, for a caller that shows it.
  void (*progress)(int done, int total) = nullptr;
};

// The two programs, given their arguments in UTF-8. tricrux fills record when it is given one.
int run_tricrux(int argc, char* argv[], RunRecord* record = nullptr);
int run_flatten(int argc, char* argv[]);

// tricrux's flatten mode, for a command line whose first argument is_flatten_option.
bool is_flatten_option(const char* arg);
int run_flatten_mode(int argc, char* argv[], RunRecord* record = nullptr);

// The record's pieces (run_record.cpp): a model's faces, the written lines, a failure, and the
// whole record written into folder as result.json with one file of float32 values for each
// array (faces1.bin, colours1.bin, faces2.bin, colours2.bin, lines.bin, and a trim's kept1.bin,
// dropped1.bin, keptcolours1.bin, droppedcolours1.bin and the same of model 2); false when it
// cannot be.
void record_faces(const TriangleTable& table, ModelRecord& model);
void record_lines(const SegmentTable& segments, RunRecord& record);
void record_failure(RunRecord* record, Failure failure, const std::string& file,
                    const std::string& message, long long line = 0, const std::string& name = "",
                    const std::string& reason = "");
bool write_record(const RunRecord& record, const std::string& folder);

// The colours of a library (its LDConfig.ldr, in the first root that has one), by code, as
// r g b in [0, 1]; and the colour of a face's colour token, a code or a direct colour 0x2RRGGBB,
// or false when the token names none (16, the colour it inherits, among them).
struct Palette {
  std::map<std::string, std::array<float, 3>> by_code;
};
Palette library_palette(const std::vector<std::string>& roots);
bool colour_of(const Palette& palette, const std::string& token, std::array<float, 3>& rgb);
// A face's colour as a record keeps it: that r g b (-1 -1 -1 where the token names none) once for
// each of its three points, onto colours.
void record_face_colour(const Palette& palette, const std::string& token, std::vector<float>& colours);

// After a failure: "Press <Enter> to quit", one character waited for (end of input ends the wait:
// a console window may close with the process), and status returned.
int quit(int status);

// tricrux's console report, every line of it (report.cpp), in the order a run meets them.
enum class FileFailure { kOpen, kCreate, kRead, kWrite };
void report_banner();
void report_usage(bool flatten_mode);
void report_reading(int file_number);                // "\nRead file N...\n"
void report_triangles(int count, int file_number);   // "<count> triangles in file N"
void report_too_many_triangles(int file_number);
void report_flattened(int files, long long triangles, const Box& box);  // flatten mode's two lines
// "Can't open file\nNAME\n" and the like, the failure recorded in record when there is one.
void report_file_failure(FileFailure failure, const char* name, RunRecord* record = nullptr);
void report_line(const std::string& message);         // one line, its control bytes escaped
// A model as flatten mode reads it: its triangles and, for the trimming, each triangle's front,
// colour token and half of a quadrilateral (flattened_triangles).
struct FlattenedModel {
  std::vector<Triangle, LargeBlocks<Triangle>> triangles;
  TriangleTable table{};
  std::vector<Orientation> fronts;
  std::vector<const std::string*> colours;
  std::vector<unsigned char> halves;
};

// What each model keeps of a trim: the pieces outside the other model, inside it, or both.
struct Keep {
  bool outside, inside;
};

// The trimmed file: a header as the intersection file's, each model's kept pieces after a
// comment line per class ("0 // model N outside the other", "0 // model N inside the other,
// turned over", and where it keeps pieces that lie on the other's faces, "0 // model N on the
// other, facing the same way" and "0 // model N on the other, facing it"), then the cut's edge
// lines after "0 // the cut", and the end line. Pieces on the other's faces are kept as the
// surface of what the two classes kept make: with all, every one; where both keep outside (or
// both inside), a surface they share facing the same way once, in model 1, and none where they
// face each other; where one keeps outside and the other inside, the outside one's pieces that
// face the other's. A triangle the
// cut does not split is written as flattening writes it (a quadrilateral whose two halves lie
// whole on one side as one type 4 line); the pieces kept inside with their points the other way
// round, as the faces of a difference. counts gets, for each model, the faces written, and the
// faces (a quadrilateral is one) that the cut split and the pieces they made.
struct TrimmedCounts {
  int written = 0, split_faces = 0, pieces = 0;
};
void write_trimmed_file(FILE* out, const char* name1, const char* name2, const char* name_out,
                        const TrimmedModel* trimmed, const FlattenedModel* flat, const Keep* keep,
                        const SegmentTable& segments, TrimmedCounts* counts);
// Whether model self (0 or 1) keeps a piece on side, by that rule.
bool keeps_piece(int self, const Keep* keep, Side side);
// A trim's pieces of model self (run_record.cpp) into the record's kept and dropped, with their
// colours where the palette has any.
void record_trimmed(const TrimmedModel& trimmed, const FlattenedModel& flat, int self,
                    const Keep* keep, const Palette& palette, ModelRecord& model);

// The trim's lines after the report's usual ones: its start, then per model the faces the cut
// split, the pieces they made and the faces kept, and when the inside test was the rays.
void report_trimming();
void report_trimmed(int file_number, int split, int pieces, int kept, bool by_winding);
void report_too_many_segments();
void report_out_of_memory(const char* what);
// Whether the console took everything printed; if not, says why on standard error, as program.
bool report_shown(const char* program);
CutSink report_sink(RunRecord* record);               // the cut's lines, its dots
// Notes on standard error of a run without options: references it did not follow, and how many
// triangles a file holds that is past the table.
void note_references(const char* name, long long references, const char* const (&names)[3]);
void note_too_many(const char* name, long long triangles);


}  // namespace tricrux
