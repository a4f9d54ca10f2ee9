// Flattening LDraw models: following the references (line type 1) of a model through the parts
// library, so that every face it draws becomes a type 3 or 4 line in world coordinates.
//
// Contract of this room:
// - A FlattenRun holds everything one run knows: the library's search folders, every file read
//   (each read and parsed once, however often it is referenced) and every resolved reference.
// - Names are resolved, in this order: among the sections (0 FILE ... 0 NOFILE) of the multi-part
//   file that holds the reference; in the folder of that file; in each search folder. Names match
//   without regard to ASCII case, with \ and / alike. A name that is absolute or climbs out of the
//   folder it is resolved in (a ".." part) is refused: a model is data and must not reach files
//   outside its folder and the library. A name spelt as a file is, exactly or in lower case, is
//   found without reading any folder's listing, in whichever of those folders comes first, and
//   wins over every spelling that differs in case; the listings are read, in the same order, only
//   when no folder holds such a spelling.
// - A point v of a referenced line becomes M.v + t at each level of references, innermost level
//   first, in doubles, one IEEE operation at a time and in this grouping for each coordinate:
//   ((a*x + b*y) + c*z) + tx. Matrices are never multiplied together, so a point's value does not
//   depend on how deep the reference chain is built, only on the transforms on it.
// - Before anything is written, expand_model proves the expansion finite and small: no cycle, at
//   most kMaxReferenceDepth levels, at most kMaxFlattenTriangles triangles (a quadrilateral counts
//   two), and a walk of at most kMaxExpansionLines lines (faces and references, each counted as
//   often as the walk meets it), so that no model of a few bytes keeps a run busy: the walk of
//   the largest takes about a second. Both counts are formed once per file from its own lines and
//   its references' counts.
// - Failures come back as a FlattenError: the kind of failure (limits.h) and a message that
//   names the file and line. Nothing is printed by this room.
// - Lines, numbers and the shortest form of the numbers written are ldraw/'s, the cutter's own;
//   this room adds its stricter rules (a line that is malformed is refused, not read in part).
#pragma once

#include "geometry/geometry.h"
#include "system/system.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tricrux {

// A failure of the flattening: what kind (limits.h), and a message that names the file and line.
struct FlattenError {
  Failure kind = Failure::kInvalidModel;
  std::string message;  // "file:line: what", without the program's name
  std::string file;     // the file it is about, as its path was given or found
  long long line = 0;   // the line of it; 0 for the file as a whole
  std::string name;     // for a reference that failed: the name as written
  std::string what;     // the message after its "file:line: "
};

// Sets error: kind, the file and line (0: the file as a whole), and the message, "path:line: what"
// (or "path: what").
void fail_at(FlattenError& error, Failure kind, const std::string& path, long long line,
             const std::string& what);

// The winding that LDraw's back-face statements give a face (0 BFC CW, CCW, NOCLIP): the order
// of its points is counter-clockwise seen from its front, or clockwise, or the face is drawn
// from both sides (no clipping) and has no front.
enum class Winding : signed char { kCounterClockwise, kClockwise, kBothSides };

// One line of a model that the flattener keeps: a face (type 3 or 4) or a reference (type 1).
struct ModelLine {
  int type;             // 1, 3 or 4
  long long line_number;  // in the physical file; 64 bits, as a file may hold 2^31 lines
  bool inherits;        // the colour is 16: the colour of the reference that brings the line in
  std::string colour;   // the colour token as written
  double v[12];         // type 1: x y z a b c d e f g h i; type 3 and 4: the points' x y z
  std::string name;     // type 1: the referenced name as written
  int target;           // type 1: the model it resolved to (-1 until resolved)
  // Type 3 and 4: the winding in force at the line. Type 1: a 0 BFC INVERTNEXT came just before
  // it (no other face or reference between), which turns every face below it over.
  Winding winding = Winding::kCounterClockwise;
  bool invert = false;
};

// One model: a whole file, or one section of a multi-part file.
struct Model {
  std::string section;    // the section's name in a multi-part file; empty for a plain file
  int file;               // index of the physical file in FlattenRun::files
  // It states its windings: a 0 BFC CERTIFY before its first line that draws (types 1 to 5), and
  // no 0 BFC NOCERTIFY.
  bool certified = false;
  bool has_faces = false;  // a line of type 3 or 4 of its own
  std::vector<ModelLine> lines;
  // Filled by expand_model.
  int state = 0;                // 0 not visited, 1 on the current reference chain, 2 done
  long long triangles = 0;      // written by this model and everything below it (saturated)
  long long lines_walked = 0;   // lines a walk of it visits, its own and below (saturated)
  int depth = 0;                // levels of references below it
};

// One physical file that was read.
struct ModelFile {
  std::string path;
  std::string folder;                 // where names are looked up; empty for text in memory
  std::map<std::string, int> sections;  // normalised section name -> model index
  int first_model;                    // the main model: the file's first section
};

// Why a library root gives no folder to search: "-L x" names no folder, a folder without parts/,
// one that cannot be read.
struct RootNote {
  std::string text;         // "'x' is not a folder"
  bool unreadable = false;  // the file system refused to list it (a Failure::kCannotRead)
};

struct FlattenRun {
  std::vector<std::string> search_folders;  // from library_search_folders
  std::vector<RootNote> root_notes;         // the roots that gave none, and why
  std::vector<ModelFile> files;
  std::vector<Model> models;
  std::map<std::string, int> file_by_path;            // each physical file read once
  std::map<std::string, int> resolved;                // folder + '\n' + name as spelt -> model
  std::map<std::string, std::map<std::string, std::string>> listings;  // folder -> lower -> name
  // The last folder that could not be listed (empty if none) and the system's reason.
  std::string unreadable, unreadable_why;
};

// The folders in which a library name is looked up, for each root in order: parts/, p/, models/,
// then Unofficial/parts and Unofficial/p where the root has them (sub-folders matched without
// regard to case). A root that gives none of them is left out, with a note of why when notes is
// given: it does not exist, is not a folder, cannot be read, has no parts/ or p/, or looks like
// the parts/ folder itself.
std::vector<std::string> library_search_folders(const std::vector<std::string>& roots,
                                                std::vector<RootNote>* notes = nullptr);

// Reads and parses the file at path (UTF-8) into run. Returns the index of its main model, or -1
// with error set: Failure::kCannotRead when it cannot be read or is not a regular file (a
// device, a pipe) whose size is what it holds, Failure::kTooLarge above kMaxModelBytes,
// Failure::kInvalidModel for a malformed line or a line that holds a NUL byte (no text does; a C reader would end the line
// there and read another one than the flattener).
int load_model_file(FlattenRun& run, const std::string& path, FlattenError& error);

// Parses text as a file named name that has no folder: its references resolve among its own
// sections and the search folders only. Returns the main model's index, or -1 with error set.
int load_model_text(FlattenRun& run, const std::string& name, const std::string& text,
                    FlattenError& error);

// The model that a type 1 line of model names, found as this room's contract says and read
// when it is new. Returns its index, or -1 with error set: Failure::kMissingReference when it is
// nowhere (with the roots' notes), Failure::kCannotRead when a folder it was looked for in could
// not be read, Failure::kInvalidModel for a refused name.
int resolve_reference(FlattenRun& run, int model, const ModelLine& line, FlattenError& error);

// Resolves every reference below model (reading each file needed once), and checks the whole
// expansion: no cycle, no missing file, no unsafe name, within the depth, triangle and walk
// limits. Returns true and sets run.models[model].triangles and lines_walked; false with error set.
bool expand_model(FlattenRun& run, int model, FlattenError& error);

// The box of every point of every face of an expanded model, in world coordinates; an empty box
// (min > max) for a model without faces. False, with error set (Failure::kTooLarge, the face's file
// and line), when a transform carries a point beyond the range of a double.
bool bounding_box(const FlattenRun& run, int model, Box& box, FlattenError& error);

// The box grown by margin on every side.
Box grown(const Box& box, double margin);

// X1,Y1,Z1,X2,Y2,Z2 as --box takes it, each number in its shortest exact form (by C's printf,
// so that tricrux, which prints a box, needs nothing of the C++ library's number code).
std::string box_text(const Box& box);

// The front of a flattened face (Orientation, geometry.h) as LDraw's back-face rules give it:
// 0 where a model on its chain of references is not certified, the face is drawn from both
// sides, or a placement on the chain is flat (determinant 0). Each 0 BFC INVERTNEXT and each
// placement whose determinant is negative on the chain turns it over. A model of references
// alone (an assembly of placed parts, as most models are) has no windings to state: not
// certified, it leaves the fronts of the parts it places as they are.

// What write_flattened wrote.
struct FlattenCounts {
  long long triangles = 0;  // a quadrilateral counts two
  Box box{};                // of the points of the faces written; empty (min > max) for none
  int files = 0;            // distinct models the expansion reaches, the model itself left out
};

// Writes every face of an expanded model to out, depth first in file order, as type 3 and 4
// lines in world coordinates, keeping only the faces whose box meets every box of crop (all faces
// when crop is empty), and sets counts. Numbers are written in their shortest form that reads
// back as the same double. Does not write a header. Write errors are left to ferror. False, with
// error set as bounding_box sets it, at the first point beyond the range of a double: what was
// written before it is no model, and the caller discards it.
bool write_flattened(const FlattenRun& run, int model, const std::vector<Box>& crop, FILE* out,
                     FlattenCounts& counts, FlattenError& error);

// The triangles of every face of an expanded model, as the cutter would read them from what
// write_flattened writes (the shortest forms read back as the same doubles): in the same order,
// each quadrilateral (1,2,3) then (1,3,4); counts set as write_flattened sets them without a
// crop. table.capacity must be at least the model's triangles. With colours, each triangle's
// colour token (16 already replaced as write_flattened replaces it) is added there, in order;
// with orientations, each triangle's Orientation (a quadrilateral's two have its own); with
// halves, 0 for a triangle of a type 3 line, 1 and 2 for the two of a quadrilateral.
// False, with error set as bounding_box sets it, at the first point beyond the range of a double.
bool flattened_triangles(const FlattenRun& run, int model, TriangleTable& table,
                         FlattenCounts& counts, FlattenError& error,
                         std::vector<const std::string*>* colours = nullptr,
                         std::vector<Orientation>* orientations = nullptr,
                         std::vector<unsigned char>* halves = nullptr);

// "path:line: ", the start of every message about a line of a file.
std::string line_place(const std::string& path, long long line_number);

// Text from a file or the file system as a message shows it, always on one line: every control
// byte (NUL, LF, CR, ESC, ...) written as \xNN, and text longer than limit bytes cut there
// (never inside a UTF-8 character) with "..." after it. Tokens are shown to kShownToken bytes,
// names to kShownName, paths whole.
constexpr size_t kShownToken = 60;
constexpr size_t kShownName = 200;
std::string shown_text(std::string_view text, size_t limit);
std::string shown_path(const std::string& path);

// Lower-case ASCII with every \ as /: the form in which names are compared.
std::string normalised_name(const std::string& name);

}  // namespace tricrux
