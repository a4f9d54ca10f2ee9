// Every limit and tolerance of the programs, and the one vocabulary of their failures. A limit
// is a constant: no option, setting or environment variable changes one. Each tolerance is a
// strict comparison: a value counts only when it is less than the limit.
#pragma once

#include <cstddef>

namespace tricrux {

// ---- a run without options: fixed tables, set up once ----
constexpr int kMaxTriangles = 1000;  // triangles a model (a quadrilateral counts two)
constexpr int kMaxSegments = 2000;   // segments the sweep stores
constexpr int kLineBuffer = 1024;    // one read of a line takes at most kLineBuffer - 1 bytes

// ---- flatten mode and tricrux-flatten: tables sized to the models, within these ----
constexpr long long kMaxFlattenTriangles = 10'000'000;  // a model's, once expanded
constexpr int kMaxFlattenSegments = 10'000'000;         // the segment table grows to this
constexpr long long kMaxModelBytes = 1LL << 30;         // one model file: 1 GiB
constexpr int kMaxReferenceDepth = 64;                  // levels of references below a model
// Lines the walk of one model visits, each reference and each face as often as it is reached: ten
// times what a model of kMaxFlattenTriangles quadrilaterals and as many references needs, and
// about a second of walking.
constexpr long long kMaxExpansionLines = 100'000'000;
// Longer than any colour LDraw writes (a decimal code or 0x2RRGGBB), so a line that has one is
// malformed; it also bounds the length of an output line.
constexpr int kMaxColourToken = 64;

// ---- the geometry ----
// A plane value (normal . X + offset, with an unnormalised normal) of smaller magnitude counts as 0.
constexpr double kPlaneTolerance = 1e-6;
constexpr double kShortestSegment = 0.001;  // shorter segments are dropped and counted
// kShortestSegment as "%g" prints it (a test holds the two together): the console line that names
// it needs no floating-point printing from the C library.
constexpr char kShortestSegmentText[] = "0.001";
constexpr double kTouchDistance = 0.001;    // endpoints closer than this touch
constexpr double kDirectionLimit = 0.0001;  // a smaller direction measure is the same direction

// ---- failures ----
// What can end a run before its output is complete: one vocabulary for every room and program.
// Each program gives each its exit status (driver/exit_status.cpp, one table).
enum class Failure {
  kUsage,             // the command line is not understood
  kCannotRead,        // a model, a part or a folder it is looked up in cannot be read
  kCannotWrite,       // the output cannot be created or written, or standard output cannot be
  kOutputIsRead,      // the output names a file the run reads
  kTooManyTriangles,  // past the fixed table of a run without options
  kTooLarge,          // past the flattening's limits: triangles, depth, walk, size, a double's range
  kTooManySegments,   // past the segment table
  kMissingReference,  // a reference names a file that is nowhere to be found
  kInvalidModel,      // a malformed line, a refused reference name, a reference cycle
  kOutOfMemory,       // the system gives no memory for the tables
};

}  // namespace tricrux
