// tricrux-flatten: a model and the library in, the faces it draws out, in world coordinates, as
// the type 3 and 4 lines that tricrux reads. Every check comes before the first byte of OUT, and
// OUT appears only when it is complete.
#include "driver/driver.h"
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace tricrux {

namespace {

// Printed on standard error under a usage error and on standard output above the help text, so it
// ends in its own line feed.
constexpr const char* kUsage =
    "usage: tricrux-flatten [-L DIR]... [--near FILE [--margin D]] "
    "[--box X1,Y1,Z1,X2,Y2,Z2] MODEL OUT\n";

constexpr const char* kHelp =
    "Writes the faces of MODEL, with every reference (type 1 line) followed through the LDraw\n"
    "library, as type 3 and 4 lines in world coordinates into OUT, for tricrux to cut.\n"
    "\n"
    "  -L DIR          a library root (with parts/ and p/); searched in the order given, then\n"
    "                  the root named by the LDRAWDIR environment variable\n"
    "  --near FILE     keep only the faces whose box meets the box of FILE's faces\n"
    "  --margin D      grow FILE's box by D on every side first (default 0)\n"
    "  --box X1,Y1,Z1,X2,Y2,Z2\n"
    "                  keep only the faces whose box meets this box\n"
    "  -h, --help      this text\n"
    "  --version       the version\n";

// What the command line gave. An empty near_file stands for no --near, so an empty name after
// --near counts as none.
struct Options {
  std::vector<std::string> roots;
  std::string near_file;
  // Kept apart from the value because 0 is a legal margin: --margin 0 without --near must still be
  // refused.
  bool has_margin = false;
  double margin = 0.0;
  bool has_box = false;
  Box box{};
  std::vector<std::string> positional;
};

int usage_error(const std::string& what) {
  std::fprintf(stderr, "tricrux-flatten: %s\n%s", what.c_str(), kUsage);
  return exit_status(Failure::kUsage, Program::kFlattener);
}

// One line on standard error, whatever the message holds.
int fail(const std::string& message, Failure failure) {
  const std::string line = "tricrux-flatten: " + shown_text(message, message.size()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return exit_status(failure, Program::kFlattener);
}

bool parse_number(const std::string& text, double& value) {
  return read_number_token(text.data(), text.data() + text.size(), value);
}

// Takes any two opposite corners. The box is written only after all six numbers have parsed, so a
// false return leaves it as it was.
bool parse_box(const std::string& text, Box& box) {
  double v[6];
  size_t start = 0;
  for (int k = 0; k < 6; ++k) {
    const size_t comma = text.find(',', start);
    // The first five numbers must each be followed by a comma and the sixth must not be. "1,2,3"
    // fails at k = 2 for want of a comma, and a seventh number fails at k = 5 for having one.
    if ((k < 5) != (comma != std::string::npos)) return false;
    const size_t stop = comma == std::string::npos ? text.size() : comma;
    if (!parse_number(text.substr(start, stop - start), v[k])) return false;
    start = stop + 1;
  }
  // Sorts each axis by itself: 10,0,5,-10,8,1 gives min (-10, 0, 1) and max (10, 8, 5).
  box.min = Vec3{std::min(v[0], v[3]), std::min(v[1], v[4]), std::min(v[2], v[5])};
  box.max = Vec3{std::max(v[0], v[3]), std::max(v[1], v[4]), std::max(v[2], v[5])};
  return true;
}

// Returns -1 when the options are understood, else the status to end with.
int parse_options(int argc, char* argv[], Options& o) {
  // Arguments are taken from left to right and the first one that settles the run ends it: --help
  // before an unknown option prints the help, after it the error wins.
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An empty argument and a lone "-" count as file names, and after "--" so does everything
    // else, which lets a name begin with a dash.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      o.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    } else if (arg == "--version") {
      std::printf("tricrux-flatten " TRICRUX_VERSION "\n");
      return 0;
    } else if (arg == "-L" || arg == "--near" || arg == "--margin" || arg == "--box") {
      // The next argument is the value whatever it looks like, so --margin -1 reaches the range
      // check below instead of being read as an option.
      if (i + 1 >= argc) return usage_error(arg + " needs a value");
      const std::string value = argv[++i];
      // Each -L adds a root; for the other three a later use overwrites the earlier one.
      if (arg == "-L") {
        o.roots.push_back(value);
      } else if (arg == "--near") {
        o.near_file = value;
      } else if (arg == "--margin") {
        if (!parse_number(value, o.margin) || o.margin < 0)
          return usage_error("--margin takes a number of 0 or more, not '" + value + "'");
        o.has_margin = true;
      } else {
        if (!parse_box(value, o.box))
          return usage_error("--box takes six numbers X1,Y1,Z1,X2,Y2,Z2, not '" + value + "'");
        o.has_box = true;
      }
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  // Counted only after the loop, so options may stand before, between or after the two names.
  if (o.positional.size() != 2) return usage_error("give one MODEL and one OUT");
  if (o.has_margin && o.near_file.empty()) return usage_error("--margin goes with --near");
  return -1;
}

// Reads and expands one model; -1 after printing the error.
int load_and_expand(FlattenRun& run, const std::string& path, int& status) {
  // Both steps fill the same error, and expansion is tried only on a model that loaded. The status
  // is set only on failure; on success the caller's value stays untouched.
  FlattenError error;
  const int model = load_model_file(run, path, error);
  if (model >= 0 && expand_model(run, model, error)) return model;
  status = fail(error.message, error.kind);
  return -1;
}

}  // namespace

int run_flatten(int argc, char* argv[]) {
  Options o;
  const int parsed = parse_options(argc, argv, o);
  // Help and version arrive here as 0 and end the run as a success; only -1 goes on.
  if (parsed >= 0) return parsed;
  const std::string& model_path = o.positional[0];
  const std::string& out_path = o.positional[1];

  // Appended after the -L roots, which puts it last in the search and also lists it in OUT's
  // header. A variable that is set but empty adds nothing.
  if (const char* env = std::getenv("LDRAWDIR"); env && *env) o.roots.push_back(env);
  FlattenRun run;
  run.search_folders = library_search_folders(o.roots, &run.root_notes);

  int status = 0;
  const int model = load_and_expand(run, model_path, status);
  if (model < 0) return status;
  std::vector<Box> crop;
  if (!o.near_file.empty()) {
    // Loaded into the same run as the model, so it uses the same search folders and its files join
    // those that OUT is checked against below.
    const int near = load_and_expand(run, o.near_file, status);
    if (near < 0) return status;
    Box near_box;
    FlattenError error;
    if (!bounding_box(run, near, near_box, error)) return fail(error.message, error.kind);
    // A minimum above the maximum marks a box that no face has widened. This only warns: the run
    // goes on and still writes OUT.
    if (near_box.min.x > near_box.max.x)
      std::fprintf(stderr, "tricrux-flatten: warning: %s has no faces: no face is kept\n",
                   o.near_file.c_str());
    // Without --margin the margin is 0, so no separate case is needed.
    crop.push_back(grown(near_box, o.margin));
  }
  if (o.has_box) crop.push_back(o.box);

  // Every file that the run read, the model and --near's file among them, must survive it.
  for (const auto& read : run.file_by_path) {
    // Compares the files and not the spelling of their names: on POSIX another path or a hard link
    // to the model is caught too. An OUT that does not exist yet matches nothing.
    if (same_file(out_path.c_str(), read.first.c_str()))
      return fail(out_path + ": is " + read.first + ", which this run reads; choose another OUT",
                  Failure::kOutputIsRead);
  }

  static OutputFile output;  // two path buffers: not on the stack
  // From here on the output is open, and each way out must pass through commit_output or
  // discard_output, or the temporary file would be left behind.
  if (!open_output(out_path.c_str(), OutputOpening::kWhenComplete, output))
    return fail(out_path + ": cannot create: " + std::strerror(errno), Failure::kCannotWrite);
  FILE* out = output.stream;
  // Names as typed, but for control bytes (write_escaped): a line feed in one writes no line.
  std::fputs("0 Flattened ", out);
  write_escaped(out, model_path.c_str());
  std::fputs("\n0 Name: ", out);
  write_escaped(out, out_path.c_str());
  std::fputc('\n', out);
  for (const std::string& root : o.roots) {
    std::fputs("0 // library ", out);
    write_escaped(out, root.c_str());
    std::fputc('\n', out);
  }
  for (const Box& b : crop) std::fprintf(out, "0 // kept: faces meeting %s\n", box_text(b).c_str());
  FlattenCounts counts;
  FlattenError error;
  // When OUT is a regular file or new, the lines so far are only in the temporary file, so
  // discarding it leaves an earlier OUT as it was.
  if (!write_flattened(run, model, crop, out, counts, error)) {
    discard_output(output);
    return fail(error.message, error.kind);
  }
  // The header's writes are not checked one by one: commit_output tests the stream's error flag
  // and the close before it replaces anything. On failure it discards the output itself and keeps
  // errno for the message.
  if (!commit_output(output))
    return fail(out_path + ": cannot write: " + std::strerror(errno), Failure::kCannotWrite);

  std::printf("%d file(s) resolved, %lld triangle(s) written to %s\n", counts.files,
              counts.triangles, out_path.c_str());
  // Where the faces lie, to place another model against them (and to paste into --box).
  if (counts.triangles > 0) std::printf("box of the faces: %s\n", box_text(counts.box).c_str());
  // Exactly kMaxTriangles passes without a word. More than that is still a complete output, so the
  // status is not changed.
  if (counts.triangles > kMaxTriangles) {
    std::fprintf(stderr,
                 "tricrux-flatten: warning: %s holds %lld triangles; tricrux reads at most %d a "
                 "file without options: keep only the region of the cut with --near FILE or "
                 "--box, or cut the models themselves with tricrux -L LIBRARY\n",
                 out_path.c_str(), counts.triangles, kMaxTriangles);
  }
  // OUT is complete and in place; the status says that its report was lost.
  if (!report_shown("tricrux-flatten")) return exit_status(Failure::kCannotWrite, Program::kFlattener);
  // Also the status of a run that only warned.
  return 0;
}

}  // namespace tricrux

int main(int argc, char* argv[]) {
  return tricrux::run_with_utf8_arguments(argc, argv, tricrux::run_flatten);
}
