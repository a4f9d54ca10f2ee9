// tricrux-flatten as a user runs it: what a good run prints and writes, every refused input with
// its message and status (and OUT left as it was), and real parts flattened and cut by tricrux.
#include "geometry/geometry.h"
#include "ldraw/ldraw.h"
#include "tests/support/tables.h"
#include "tests/support/hostile_models.h"
#include "tests/support/memory_file.h"
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

const std::string kLibrary = std::string(TRICRUX_TEST_DATA) + "/ldraw-library";
const std::string kRef = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 ";

RunResult run_flatten(const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> command = {TRICRUX_FLATTEN_EXE};
  command.insert(command.end(), args.begin(), args.end());
  return run_command(command, cwd);
}

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

// The files of a folder, for checking that a failed run leaves no temporary file behind.
std::vector<std::string> listing(const std::string& dir) { return paths_below(dir); }

TEST(FlattenCli, WritesHeaderFacesAndCounts) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "1 4 0 0 0 1 0 0 0 1 0 0 0 1 3024.dat\n"}});
  const RunResult r = run_flatten({"-L", kLibrary, "model.ldr", "flat.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // The box, as --box takes it: the plate spans x and z from -10 to 10, y from -4 to 8, here
  // carried 0 in every direction by the reference.
  EXPECT_EQ(r.out, "8 file(s) resolved, 76 triangle(s) written to flat.ldr\n"
                   "box of the faces: -10,-4,-10,10,8,10\n");
  EXPECT_EQ(r.err, "");
  const std::string flat = read_file(dir + "/flat.ldr");
  EXPECT_EQ(flat.rfind("0 Flattened model.ldr\n0 Name: flat.ldr\n0 // library " + kLibrary + "\n",
                       0), 0u)
      << flat.substr(0, 200);
  EXPECT_NE(flat.find("\n4 4 "), std::string::npos);  // colour 16 took the reference's 4
  EXPECT_EQ(flat.find("\n2 "), std::string::npos);    // no edge lines
  EXPECT_EQ(flat.find("\n1 "), std::string::npos);    // no references left
  fs::remove_all(dir);
}

TEST(FlattenCli, LibraryFromLdrawdirAfterTheRootsGiven) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", kRef + "x.dat\n"},
                  {"first/parts/x.dat", "3 16 1 0 0 0 1 0 0 0 1\n"}});
  // Only LDRAWDIR: the library's own 3024 is not x.dat, so it must come from there.
  const RunResult alone =
      run_command({"/usr/bin/env", "LDRAWDIR=" + dir + "/first", TRICRUX_FLATTEN_EXE,
                   "model.ldr", "a.ldr"}, dir);
  EXPECT_EQ(alone.status, 0) << alone.err;
  make_tree(dir, {{"second/parts/x.dat", "3 16 2 0 0 0 1 0 0 0 1\n"}});
  const RunResult both =
      run_command({"/usr/bin/env", "LDRAWDIR=" + dir + "/first", TRICRUX_FLATTEN_EXE, "-L",
                   dir + "/second", "model.ldr", "b.ldr"}, dir);
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_NE(read_file(dir + "/b.ldr").find("\n3 16 2 0 0 "), std::string::npos);
  EXPECT_NE(read_file(dir + "/b.ldr").find("0 // library " + dir + "/first\n"),
            std::string::npos);
  fs::remove_all(dir);
}

TEST(FlattenCli, WarnsWhenTricruxWouldRefuseTheFile) {
  const std::string dir = fresh_folder();
  const RunResult r = run_flatten({"-L", kLibrary, kLibrary + "/parts/43751.dat", "hair.ldr"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("warning: hair.ldr holds 1076 triangles; tricrux reads at most 1000"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--near"), std::string::npos);
  EXPECT_NE(r.err.find("--box"), std::string::npos);
  fs::remove_all(dir);
}

TEST(FlattenCli, NearKeepsTheFacesByTheOtherModel) {
  // Two plates 100 apart (each spans 20 in x and z, -4 to 8 in y). --near a face across the
  // second's box keeps only its faces; a margin of 200 reaches the whole first one.
  const std::string dir = fresh_folder();
  make_tree(dir, {{"two.ldr", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3024.dat\n"
                              "1 16 100 0 0 1 0 0 0 1 0 0 0 1 3024.dat\n"},
                  {"near.ldr", "3 16 90 -4 -10 110 8 10 90 8 10\n"}});
  RunResult r = run_flatten({"-L", kLibrary, "--near", "near.ldr", "two.ldr", "a.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" 76 triangle(s)"), std::string::npos) << r.out;
  // The box is that of the faces kept: the second plate's alone.
  EXPECT_NE(r.out.find("\nbox of the faces: 90,-4,-10,110,8,10\n"), std::string::npos) << r.out;
  r = run_flatten({"-L", kLibrary, "--near", "near.ldr", "--margin", "200", "two.ldr", "b.ldr"},
                  dir);
  EXPECT_NE(r.out.find(" 152 triangle(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nbox of the faces: -10,-4,-10,110,8,10\n"), std::string::npos) << r.out;
  r = run_flatten({"-L", kLibrary, "--box", "15,15,15,-15,-15,-15", "two.ldr", "c.ldr"}, dir);
  EXPECT_NE(r.out.find(" 76 triangle(s)"), std::string::npos) << r.out;
  fs::remove_all(dir);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out_has, err_has;
};

const UsageCase kUsage[] = {
    {"no_arguments", {}, 1, "", "usage: tricrux-flatten"},
    {"one_file", {"model.ldr"}, 1, "", "give one MODEL and one OUT"},
    {"three_files", {"a", "b", "c"}, 1, "", "give one MODEL and one OUT"},
    {"unknown_option", {"--bogus", "a", "b"}, 1, "", "unknown option --bogus"},
    {"option_without_value", {"a", "b", "-L"}, 1, "", "-L needs a value"},
    {"margin_without_near", {"--margin", "2", "a", "b"}, 1, "", "--margin goes with --near"},
    {"negative_margin", {"--near", "a", "--margin", "-1", "a", "b"}, 1, "", "--margin takes"},
    {"box_of_five", {"--box", "1,2,3,4,5", "a", "b"}, 1, "", "--box takes six numbers"},
    {"box_not_numbers", {"--box", "1,2,3,4,5,x", "a", "b"}, 1, "", "--box takes six numbers"},
    {"help", {"--help"}, 0, "usage: tricrux-flatten", ""},
    {"short_help", {"-h"}, 0, "--near FILE", ""},
    {"version", {"--version"}, 0, "tricrux-flatten 1.1\n", ""},
};

class FlattenUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(FlattenUsage, SaysWhatIsWrong) {
  const UsageCase& c = GetParam();
  const std::string dir = fresh_folder();
  const RunResult r = run_flatten(c.args, dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Flatten, FlattenUsage, ::testing::ValuesIn(kUsage),
                         CaseName());

// A chain of n files, each referencing the next once; the last holds one triangle.
std::map<std::string, std::string> chain(int n) {
  std::map<std::string, std::string> files;
  files["model.ldr"] = kRef + "c1.dat\n";
  for (int k = 1; k < n; ++k)
    files["c" + std::to_string(k) + ".dat"] = kRef + "c" + std::to_string(k + 1) + ".dat\n";
  files["c" + std::to_string(n) + ".dat"] = "3 16 0 0 0 1 0 0 0 1 0\n";
  return files;
}

// Twelve levels that each reference the next ten times: 10^12 triangles if expanded.
std::map<std::string, std::string> bomb() {
  return ten_a_level(12, "model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n");
}

struct BadCase {
  const char* name;
  std::map<std::string, std::string> files;  // the folder's files; "model.ldr" is the model
  std::vector<std::string> args;             // before MODEL OUT
  std::string model, out;
  int status;
  std::vector<std::string> err_has;
  void (*setup)(const std::string& dir) = nullptr;  // links, modes, pipes made in the folder
  bool as_another_user = false;  // a user whom the modes bind (root passes every check)
};

void run_in(const std::string& dir, const std::string& command) {
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + command).c_str()), 0) << command;
}

// A model file over the size that a model may have, without using the disk (a sparse file).
void huge_model(const std::string& dir) { run_in(dir, "truncate -s 1073741825 model.ldr"); }
void fifo_model(const std::string& dir) { run_in(dir, "mkfifo model.ldr"); }
void read_only_out(const std::string& dir) { run_in(dir, "chmod 444 out.ldr"); }
void read_only_folder(const std::string& dir) { run_in(dir, "mkdir ro && chmod 555 ro"); }
void unreadable_parts(const std::string& dir) { run_in(dir, "chmod 300 lib/parts"); }
void unreadable_sub_folder(const std::string& dir) { run_in(dir, "chmod 300 s"); }

// 2^1023 * 2 * 2: a face that the second level of its references carries past 1.8e308.
const std::string kDoubling = "1 16 0 0 0 2 0 0 0 2 0 0 0 2 ";

const BadCase kBad[] = {
    {"missing_model", {}, {}, "nope.ldr", "out.ldr", 2, {"nope.ldr: cannot open"}},
    {"model_is_a_folder", {{"sub/x.dat", ""}}, {}, "sub", "out.ldr", 2, {"sub: cannot read"}},
    {"out_in_a_missing_folder", {{"model.ldr", ""}}, {}, "model.ldr", "no/such/out.ldr", 2,
     {"no/such/out.ldr: cannot create"}},
    {"disk_full", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {}, "model.ldr", "/dev/full", 2,
     {"/dev/full: cannot write: No space left on device"}},
    {"out_is_the_model", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {}, "model.ldr",
     "model.ldr", 2, {"model.ldr: is model.ldr, which this run reads"}},
    {"out_is_the_model_spelt_otherwise", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {},
     "model.ldr", "./model.ldr", 2, {"which this run reads"}},
    {"out_is_a_file_the_model_references",
     {{"model.ldr", kRef + "sub.dat\n"}, {"sub.dat", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {},
     "model.ldr", "sub.dat", 2, {"sub.dat: is ./sub.dat, which this run reads"}},
    {"out_is_the_near_file",
     {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"near.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}},
     {"--near", "near.ldr"}, "model.ldr", "near.ldr", 2, {"which this run reads"}},
    {"missing_reference",
     {{"model.ldr", "0 a model\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 nothere.dat\n"}}, {}, "model.ldr",
     "out.ldr", 3, {"model.ldr:2: reference 'nothere.dat' not found", "-L DIR"}},
    {"missing_reference_below",
     {{"model.ldr", kRef + "sub.dat\n"}, {"sub.dat", "\n\n" + kRef + "gone.dat\n"}}, {},
     "model.ldr", "out.ldr", 3, {"sub.dat:3: reference 'gone.dat' not found"}},
    {"cycle",
     {{"model.ldr", kRef + "b.dat\n"}, {"b.dat", kRef + "c.dat\n"}, {"c.dat", kRef + "B.DAT\n"}},
     {}, "model.ldr", "out.ldr", 4, {"c.dat:1: reference cycle: ", "b.dat -> ", "c.dat -> ",
                                      "b.dat"}},
    {"cycle_in_a_multi_part_file",
     {{"model.ldr", "0 FILE main.ldr\n" + kRef + "a.ldr\n0 FILE a.ldr\n" + kRef + "main.ldr\n"}},
     {}, "model.ldr", "out.ldr", 4, {"model.ldr:4: reference cycle: ", "(main.ldr) -> ",
                                      "(a.ldr) -> "}},
    {"absolute_name", {{"model.ldr", kRef + "/etc/passwd\n"}}, {}, "model.ldr", "out.ldr", 4,
     {"model.ldr:1: reference '/etc/passwd' is refused"}},
    {"absolute_windows_name", {{"model.ldr", kRef + "C:\\ldraw\\x.dat\n"}}, {}, "model.ldr",
     "out.ldr", 4, {"is refused"}},
    {"climbing_name", {{"m/model.ldr", kRef + "..\\secret.dat\n"}, {"secret.dat", ""}}, {},
     "m/model.ldr", "out.ldr", 4, {"m/model.ldr:1: reference '..\\secret.dat' is refused"}},
    {"climbing_inside_the_name", {{"model.ldr", kRef + "s/../../x.dat\n"}}, {}, "model.ldr",
     "out.ldr", 4, {"is refused"}},
    {"too_deep", chain(70), {}, "model.ldr", "out.ldr", 5, {"nested more than 64 levels deep"}},
    {"one_level_too_deep", chain(65), {}, "model.ldr", "out.ldr", 5,
     {"c64.dat:1: references nested more than 64 levels deep"}},
    {"transform_overflows",
     {{"model.ldr", kDoubling + "a.dat\n"}, {"a.dat", kDoubling + "b.dat\n"},
      {"b.dat", "0 b\n3 16 0 0 0 1e308 0 0 0 1 0\n"}},
     {}, "model.ldr", "out.ldr", 5,
     {"b.dat:2: point 2 of this face lies beyond the range of a double once placed by the 2 "
      "reference(s) above it"}},
    {"near_file_overflows",
     {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"near.ldr", kDoubling + "b.dat\n"},
      {"b.dat", "3 16 0 0 0 1e308 1e308 0 0 1 0\n"}},
     {"--near", "near.ldr"}, "model.ldr", "out.ldr", 5, {"b.dat:1: point 2 of this face"}},
    {"model_over_the_size_bound", {{"model.ldr", ""}}, {}, "model.ldr", "out.ldr", 5,
     {"model.ldr: 1073741825 bytes: a model file holds at most 1073741824 bytes"}, huge_model},
    {"model_is_a_device", {}, {}, "/dev/zero", "out.ldr", 2,
     {"/dev/zero: is not a regular file (a device or a pipe)"}},
    {"model_is_a_fifo", {}, {}, "model.ldr", "out.ldr", 2,
     {"model.ldr: is not a regular file (a device or a pipe)"}, fifo_model},
    {"read_only_out", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"out.ldr", "mine\n"}}, {},
     "model.ldr", "out.ldr", 2, {"out.ldr: cannot create: Permission denied"}, read_only_out,
     true},
    {"new_out_in_a_read_only_folder", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {}, "model.ldr",
     "ro/out.ldr", 2, {"ro/out.ldr: cannot create: Permission denied"}, read_only_folder, true},
    {"unreadable_library_folder",
     {{"model.ldr", kRef + "3024.dat\n"}, {"lib/parts/3024.dat", "3 16 0 0 0 1 0 0 0 1 0\n"}},
     {"-L", "lib"}, "model.ldr", "out.ldr", 2,
     {"model.ldr:1: reference '3024.dat' cannot be looked up: lib/parts: cannot read: "
      "Permission denied"},
     unreadable_parts, true},
    {"unreadable_sub_folder",
     {{"model.ldr", kRef + "s\\x.dat\n"}, {"s/x.dat", "3 16 0 0 0 1 0 0 0 1 0\n"}}, {},
     "model.ldr", "out.ldr", 2,
     {"model.ldr:1: reference 's\\x.dat' cannot be looked up: ./s: cannot read: "
      "Permission denied"},
     unreadable_sub_folder, true},
    {"root_that_is_a_file", {{"model.ldr", kRef + "3024.dat\n"}, {"notes.txt", "x\n"}},
     {"-L", "notes.txt"}, "model.ldr", "out.ldr", 3,
     {"reference '3024.dat' not found (no library: 'notes.txt' is not a folder)"}},
    {"root_that_is_the_parts_folder",
     {{"model.ldr", kRef + "3024.dat\n"}, {"lib/parts/x.dat", ""}}, {"-L", "lib/parts"},
     "model.ldr", "out.ldr", 3,
     {"(no library: 'lib/parts' looks like a library's parts/ folder itself: give the folder "
      "that holds it)"}},
    {"root_that_does_not_exist", {{"model.ldr", kRef + "3024.dat\n"}}, {"-L", "nowhere"},
     "model.ldr", "out.ldr", 3, {"(no library: 'nowhere' does not exist)"}},
    {"colour_token_far_too_long",
     {{"model.ldr", "3 " + std::string(100000, '7') + " 0 0 0 1 0 0 0 1 0\n"}}, {}, "model.ldr",
     "out.ldr", 4, {"model.ldr:1: a type 3 line needs", "; '" + std::string(60, '7') + "...' is no colour\n"}},
    // The cutter would read such a line back as a colour ended by the NUL and no coordinates.
    {"colour_token_with_a_nul_byte",
     {{"model.ldr", std::string("3 1\0\x31 0 0 0 1 0 0 0 1 0\n", 24)}}, {}, "model.ldr",
     "out.ldr", 4, {"model.ldr:1: a type 3 line needs", "; '1\\x001' is no colour\n"}},
    {"number_token_far_too_long",
     {{"model.ldr", "3 16 0 0 " + std::string(100000, 'x') + " 1 0 0 0 1 0\n"}}, {},
     "model.ldr", "out.ldr", 4, {"; '" + std::string(60, 'x') + "...' is not a number\n"}},
    {"reference_name_with_control_bytes", {{"model.ldr", kRef + "a\x01" "b\x1b[31mc.dat\n"}}, {},
     "model.ldr", "out.ldr", 3, {"reference 'a\\x01b\\x1B[31mc.dat' not found"}},
    // A C reader of the name would open a.dat: the NUL makes the line no text.
    {"reference_name_with_a_nul_byte",
     {{"model.ldr", "0 x\n" + kRef + std::string("a.dat\0junk\n", 11)}, {"a.dat", ""}}, {},
     "model.ldr", "out.ldr", 4, {"model.ldr:2: a NUL byte in the line: no text line holds one"}},
    {"comment_with_a_nul_byte", {{"model.ldr", std::string("0 x\0y\n3 16 0 0 0 1 0 0 0 1 0\n", 29)}},
     {}, "model.ldr", "out.ldr", 4, {"model.ldr:1: a NUL byte in the line"}},
    {"sections_of_empty_leaves", {{"model.ldr", empty_leaf_bomb()}}, {}, "model.ldr", "out.ldr", 5,
     {"model.ldr:", "the model's references reach more than 100000000 lines"}},
    {"file_that_holds_more_than_its_size", {}, {}, "/proc/self/mounts", "out.ldr", 2,
     {"/proc/self/mounts: holds more than its size of 0 bytes"}},
    {"reference_name_far_too_long", {{"model.ldr", kRef + std::string(100000, 'n') + "\n"}}, {},
     "model.ldr", "out.ldr", 3, {"reference '" + std::string(200, 'n') + "...' not found"}},
    {"too_large", bomb(), {}, "model.ldr", "out.ldr", 5,
     {"expands to more than 10000000 triangles"}},
    {"reference_too_short", {{"model.ldr", "1 16 0 0 0 1 0 0\n"}}, {}, "model.ldr", "out.ldr", 4,
     {"model.ldr:1: a type 1 line needs a colour and 12 numbers before the file name"}},
    {"reference_without_name", {{"model.ldr", "1 16 0 0 0 1 0 0 0 1 0 0 0 1\n"}}, {},
     "model.ldr", "out.ldr", 4, {"model.ldr:1: a reference without a file name"}},
    {"reference_number_does_not_convert",
     {{"model.ldr", "\n1 16 0 0 x 1 0 0 0 1 0 0 0 1 a.dat\n"}}, {}, "model.ldr", "out.ldr", 4,
     {"model.ldr:2: ", "'x' is not a number"}},
    {"face_number_does_not_convert", {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 1e999\n"}}, {},
     "model.ldr", "out.ldr", 4, {"model.ldr:1: a type 3 line needs", "'1e999' is not a number"}},
};

class FlattenBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(FlattenBadInput, RefusedWithFileLineAndStatusLeavingOutAlone) {
  const BadCase& c = GetParam();
  const std::string dir = fresh_folder();
  make_tree(dir, c.files);
  const bool out_is_ours = c.out.rfind("/dev/", 0) != 0 && c.out.find("no/") != 0;
  const std::string kept = "0 what OUT held before\n";
  if (out_is_ours && !exists(dir + "/" + c.out)) write_file(dir + "/" + c.out, kept);
  std::vector<std::string> args = c.args;
  args.push_back(c.model);
  args.push_back(c.out);
  std::vector<std::string> command = {TRICRUX_FLATTEN_EXE};
  if (c.as_another_user && geteuid() == 0) {
    if (!exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv to run as another user";
    run_in(dir, "chmod -R a+rwX . && chmod a+rwx .");
    command = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
               TRICRUX_FLATTEN_EXE};
  }
  if (c.setup) c.setup(dir);
  command.insert(command.end(), args.begin(), args.end());
  const std::string before = out_is_ours ? read_file(dir + "/" + c.out) : "";
  const std::vector<std::string> files_before = listing(dir);

  const auto start = std::chrono::steady_clock::now();
  const RunResult r = run_command(command, dir);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tricrux-flatten: ", 0), 0u) << r.err;
  for (const std::string& piece : c.err_has) EXPECT_NE(r.err.find(piece), std::string::npos) << r.err;
  // One line, of a size that a terminal shows, whatever the input held.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_LT(r.err.size(), 600u);
  if (out_is_ours) {
    EXPECT_EQ(read_file(dir + "/" + c.out), before);
  }
  EXPECT_EQ(listing(dir), files_before);  // no temporary file left, nothing created
  EXPECT_LT(seconds, 1.0);
  run_in(dir, "chmod -R u+rwx .");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Flatten, FlattenBadInput, ::testing::ValuesIn(kBad),
                         CaseName());

// The least time of three runs of the flattener on model, and the last run's result.
double least_seconds(const std::string& dir, const std::string& model, RunResult& r) {
  double least = 0;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    r = run_flatten({model, "out.ldr"}, dir);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    least = k == 0 || s < least ? s : least;
  }
  return least;
}

// A million lines that end in lone CRs are read as fast as the same lines ending in LF, and a
// few kilobytes of references to nothing are refused before any walk: each within the time of
// the linear read (the quadratic search for line ends took 250 s on such a file).
TEST(FlattenCli, NoSmallFileTakesLongerThanALinearRead) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"lf.ldr", many_lines(1000000, "\n")}, {"cr.ldr", many_lines(1000000, "\r")},
                  {"bomb.mpd", empty_leaf_bomb()}});
  RunResult lf, cr, bomb;
  const double lf_seconds = least_seconds(dir, "lf.ldr", lf);
  const double cr_seconds = least_seconds(dir, "cr.ldr", cr);
  const double bomb_seconds = least_seconds(dir, "bomb.mpd", bomb);
  EXPECT_EQ(lf.status, 0) << lf.err;
  EXPECT_EQ(cr.status, 0) << cr.err;
  EXPECT_EQ(lf.out, "0 file(s) resolved, 10000 triangle(s) written to out.ldr\n"
                    "box of the faces: 0,0,0,1,1,0\n");
  EXPECT_EQ(cr.out, lf.out);
  EXPECT_EQ(bomb.status, 5) << bomb.err;
  EXPECT_LT(cr_seconds, 3 * lf_seconds) << cr_seconds << " s against " << lf_seconds << " s";
  EXPECT_LT(bomb_seconds, 3 * lf_seconds) << bomb_seconds << " s against " << lf_seconds << " s";
  fs::remove_all(dir);
}

// Names in the header are written with their control bytes escaped: a line feed in a name
// writes no face of its own.
TEST(FlattenCli, ControlBytesInNamesAreEscapedInTheHeader) {
  const std::string dir = fresh_folder();
  const std::string model = "m\n3 16 9 9 9 9 9 8 9 8 9\n.ldr";
  make_tree(dir, {{model, "3 16 0 0 0 1 0 0 0 1 0\n"}});
  const RunResult r = run_flatten({model, "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/out.ldr"),
            "0 Flattened m\\x0A3 16 9 9 9 9 9 8 9 8 9\\x0A.ldr\n0 Name: out.ldr\n"
            "3 16 0 0 0 1 0 0 0 1 0\n");
  fs::remove_all(dir);
}

TEST(FlattenCli, OutThatIsAHardLinkToTheModelIsRefused) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}});
  ASSERT_EQ(link((dir + "/model.ldr").c_str(), (dir + "/alias.ldr").c_str()), 0);
  const RunResult r = run_flatten({"model.ldr", "alias.ldr"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_file(dir + "/model.ldr"), "3 16 0 0 0 1 0 0 0 1 0\n");
  fs::remove_all(dir);
}

TEST(FlattenCli, ReplacesAnExistingOutWholeAndKeepsItsMode) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"out.ldr", "old\n"}});
  fs::permissions(dir + "/out.ldr", fs::perms(0640));
  const RunResult r = run_flatten({"model.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir + "/out.ldr"), "0 Flattened model.ldr\n0 Name: out.ldr\n"
                                         "3 16 0 0 0 1 0 0 0 1 0\n");
  EXPECT_EQ(fs::status(dir + "/out.ldr").permissions(), fs::perms(0640));
  EXPECT_EQ(listing(dir).size(), 2u);
  fs::remove_all(dir);
}

// The depth limit from the accepting side: 64 levels below the model (65 are refused above).
TEST(FlattenCli, SixtyFourLevelsOfReferencesAreAccepted) {
  const std::string dir = fresh_folder();
  make_tree(dir, chain(64));
  const RunResult r = run_flatten({"model.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "64 file(s) resolved, 1 triangle(s) written to out.ldr\n"
                   "box of the faces: 0,0,0,1,1,0\n");
  fs::remove_all(dir);
}

// A link keeps pointing where it did: its target is written, also when it does not exist yet.
TEST(FlattenCli, WritesThroughALinkDanglingOrNot) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"old.ldr", "old\n"}});
  ASSERT_EQ(symlink("new.ldr", (dir + "/dangling.ldr").c_str()), 0);
  ASSERT_EQ(symlink("old.ldr", (dir + "/link.ldr").c_str()), 0);
  for (const char* out : {"dangling.ldr", "link.ldr"}) {
    const RunResult r = run_flatten({"model.ldr", out}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/" + out)) << out;
  }
  EXPECT_NE(read_file(dir + "/new.ldr").find("3 16 0 0 0 1 0 0 0 1 0\n"), std::string::npos);
  EXPECT_NE(read_file(dir + "/old.ldr").find("3 16 0 0 0 1 0 0 0 1 0\n"), std::string::npos);
  EXPECT_EQ(listing(dir).size(), 5u);  // no temporary file left
  fs::remove_all(dir);
}

// Run as root, a replaced OUT keeps the owner and group it had.
TEST(FlattenCli, ReplacingOutKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n"}, {"out.ldr", "old\n"}});
  ASSERT_EQ(chown((dir + "/out.ldr").c_str(), 65534, 65534), 0);
  const RunResult r = run_flatten({"model.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat((dir + "/out.ldr").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  fs::remove_all(dir);
}

// Interrupted while it writes, the flattener removes its temporary file and leaves OUT as it was.
TEST(FlattenCli, InterruptedRunLeavesNoTemporaryFile) {
  // Six levels of ten references over eight triangles: 8 million triangles, seconds of writing.
  std::map<std::string, std::string> files =
      ten_a_level(6, "model.ldr", repeat("3 16 0.125 0 0 1 0.25 0 0 1 0.375\n", 8));
  files["out.ldr"] = "0 the previous result\n";
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string dir = fresh_folder();
    make_tree(dir, files);
    const std::vector<std::string> before = listing(dir);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execl(TRICRUX_FLATTEN_EXE, TRICRUX_FLATTEN_EXE, "model.ldr", "out.ldr", nullptr);
      _exit(127);
    }
    // Wait until the temporary file exists and is being written, then interrupt.
    bool seen = false;
    for (int k = 0; k < 20000 && !seen; ++k) {
      for (const auto& e : fs::directory_iterator(dir)) {
        std::error_code ec;
        seen = seen || (e.path().filename().string().find(".tmp-") != std::string::npos &&
                        fs::file_size(e.path(), ec) > 0);
      }
      if (!seen) usleep(500);
    }
    EXPECT_TRUE(seen) << "no temporary file appeared";
    kill(pid, signal_number);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == signal_number)
        << "signal " << signal_number << ": the run ended otherwise";
    EXPECT_EQ(listing(dir), before) << "signal " << signal_number;
    EXPECT_EQ(read_file(dir + "/out.ldr"), "0 the previous result\n");
    fs::remove_all(dir);
  }
}

// Distance from p to the triangle's plane and whether p projects inside it, both within tol.
bool on_triangle(const Triangle& t, const Vec3& p, double tol) {
  const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
  const double len = std::sqrt(dot(n, n));
  if (len == 0) return false;
  if (std::fabs(dot(n, sub(p, t.V0))) / len > tol) return false;
  const Vec3* v[3] = {&t.V0, &t.V1, &t.V2};
  for (int e = 0; e < 3; ++e) {
    const Vec3 edge = sub(*v[(e + 1) % 3], *v[e]);
    const double side = dot(cross(edge, sub(p, *v[e])), n) / len / std::sqrt(dot(edge, edge));
    if (side < -tol) return false;
  }
  return true;
}

bool on_surface(const TriangleTable& table, const Vec3& p) {
  for (int i = 0; i < table.count; ++i)
    if (on_triangle(table.triangles[i], p, 1e-5)) return true;
  return false;
}

TEST(FlattenCli, RoundBrickThroughAWallIsCutOnBothSurfaces) {
  // 3062b (Brick 1 x 1 Round, outer radius 10 about its y axis) stands with its axis in the
  // plane of the outer face of a 3001 (Brick 2 x 4, z = -20), 8 higher.
  const std::string dir = fresh_folder();
  make_tree(dir, {{"wall.ldr", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n"},
                  {"round.ldr", "1 4 0 -8 -20 1 0 0 0 1 0 0 0 1 3062b.dat\n"}});
  ASSERT_EQ(run_flatten({"-L", kLibrary, "wall.ldr", "wall_flat.ldr"}, dir).status, 0);
  ASSERT_EQ(run_flatten({"-L", kLibrary, "round.ldr", "round_flat.ldr"}, dir).status, 0);
  const RunResult cut = run_tricrux({"wall_flat.ldr", "round_flat.ldr", "cut.ldr"}, dir);
  ASSERT_EQ(cut.status, 0) << cut.out;

  static OwnedTriangles owned_wall, owned_round;
  TriangleTable& wall = owned_wall.table;
  TriangleTable& round = owned_round.table;
  console_of([&] {
    ReadTally tally;
    FILE* in = std::fopen((dir + "/wall_flat.ldr").c_str(), "r");
    load_triangles(in, wall, tally);
    std::fclose(in);
    in = std::fopen((dir + "/round_flat.ldr").c_str(), "r");
    load_triangles(in, round, tally);
    std::fclose(in);
  });
  ASSERT_EQ(wall.count, 700);
  ASSERT_EQ(round.count, 384);

  std::vector<Segment> lines;
  FILE* in = std::fopen((dir + "/cut.ldr").c_str(), "r");
  static LineReader reader;
  start_lines(reader, in);
  char text[kLineBuffer];
  while (read_line(reader, text) > 0) {
    Segment s;
    if (std::sscanf(text, "2 24 %lf %lf %lf %lf %lf %lf", &s.P.x, &s.P.y, &s.P.z, &s.Q.x, &s.Q.y,
                    &s.Q.z) == 6)
      lines.push_back(s);
  }
  std::fclose(in);
  ASSERT_GT(lines.size(), 20u);

  int outer_wall_lines = 0, top_circle_points = 0;
  const double inscribed = 10 * std::cos(M_PI / 16);  // the 16-sided cylinder's flats
  for (const Segment& s : lines) {
    for (const Vec3& p : {s.P, s.Q}) {
      EXPECT_TRUE(on_surface(wall, p)) << p.x << " " << p.y << " " << p.z;
      EXPECT_TRUE(on_surface(round, p)) << p.x << " " << p.y << " " << p.z;
      const double r = std::hypot(p.x, p.z + 20);
      if (p.y == 0 && r > 9.5) {  // the brick's top, y = 0, meets the outer cylinder
        EXPECT_GE(r, inscribed - 1e-3);
        EXPECT_LE(r, 10 + 1e-3);  // the primitives give their points to three decimals
        ++top_circle_points;
      }
    }
    // The outer cylinder crosses the wall's outer face along its two sides, x = -10 and 10.
    if (s.P.z == -20 && s.Q.z == -20 && std::fabs(s.P.x) == 10 && s.Q.x == s.P.x)
      ++outer_wall_lines;
  }
  EXPECT_EQ(outer_wall_lines, 2);
  EXPECT_GE(top_circle_points, 8);

  // Cropping the wall to the round brick's box keeps every face that can meet it: the same lines.
  ASSERT_EQ(run_flatten({"-L", kLibrary, "--near", "round_flat.ldr", "wall.ldr", "wall_near.ldr"},
                        dir).status, 0);
  ASSERT_EQ(run_tricrux({"wall_near.ldr", "round_flat.ldr", "cut_near.ldr"}, dir).status, 0);
  auto edge_lines = [](std::string text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      if (text.compare(at, 5, "2 24 ") == 0) lines.push_back(text.substr(at, end - at));
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  EXPECT_EQ(edge_lines(read_file(dir + "/cut_near.ldr")), edge_lines(read_file(dir + "/cut.ldr")));
  EXPECT_LT(read_file(dir + "/wall_near.ldr").size(), read_file(dir + "/wall_flat.ldr").size() / 4);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tricrux
