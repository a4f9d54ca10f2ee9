// tricrux with options (flatten mode), run end to end: the cut of placed real parts is the cut of
// their flattened files; above the fixed tables' capacities it is the plain loop's and the plain
// condensing's; every failure has its status, its message and leaves the output as it was.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"
#include "tests/support/hostile_models.h"
#include "tests/support/memory_file.h"
#include "tests/support/plain_condense.h"
#include "tests/support/plain_sweep.h"
#include "tests/support/run_tricrux.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

const std::string kLibrary = TRICRUX_TEST_DATA "/ldraw-library";
const std::string kReal = TRICRUX_EXAMPLES "/real";

// The type 2 lines of a cut, in order.
std::string edge_lines(const std::string& cut) {
  std::string lines;
  for (size_t at = 0; at < cut.size();) {
    const size_t end = cut.find('\n', at);
    const std::string line = cut.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
    if (line.rfind("2 ", 0) == 0) lines += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The console without the lines that only flatten mode prints.
std::string without_flattening_lines(const std::string& console) {
  std::string kept;
  for (size_t at = 0; at < console.size();) {
    size_t end = console.find('\n', at);
    end = end == std::string::npos ? console.size() : end + 1;
    const std::string line = console.substr(at, end - at);
    if (line.find(" file(s) resolved\n") == std::string::npos &&
        line.rfind("box of the faces: ", 0) != 0)
      kept += line;
    at = end;
  }
  return kept;
}

struct PlacedPair {
  const char* name;
  const char* first;  // in examples/real
  const char* second;
};

// Pairs within the fixed tables: flatten mode cuts exactly what tricrux-flatten on each model
// and tricrux on the two results cut, and reports it the same way.
const PlacedPair kWithinTheTables[] = {
    {"brick_and_round_brick", "wall.ldr", "round.ldr"},
    {"head_and_hat", "head.ldr", "hat.ldr"},
    // Written by the test into its folder (see placed_model): a slope through a round brick, a
    // technic brick's holes about a turned round brick, an alias part against a sub-part pair.
    {"slope_and_round_brick", "=3040b.dat 0 -8 0", "=3062b.dat 5 -20 -5 turned"},
    {"technic_brick_and_round_brick", "=32000.dat 0 0 0", "=3062b.dat 10 -16 0 turned"},
    {"alias_and_sub_parts", "=4073.dat 0 0 0", "=6143.dat 4 -12 6"},
};

// The path of a model for a pair: a file of examples/real, or, for "=PART X Y Z [turned]", a
// one-line model written into dir that places PART there (turned: a quarter turn about y).
std::string placed_model(const std::string& placement, const std::string& dir,
                         const std::string& name) {
  if (placement[0] != '=') return kReal + "/" + placement;
  std::string part, x, y, z, turned;
  std::istringstream(placement.substr(1)) >> part >> x >> y >> z >> turned;
  const std::string matrix = turned.empty() ? "1 0 0 0 1 0 0 0 1" : "0 0 1 0 1 0 -1 0 0";
  write_file(dir + "/" + name, "1 4 " + x + " " + y + " " + z + " " + matrix + " " + part + "\n");
  return dir + "/" + name;
}

class WithinTheTables : public ::testing::TestWithParam<PlacedPair> {};

TEST_P(WithinTheTables, SameCutAsFlatteningFirst) {
  const PlacedPair& pair = GetParam();
  const std::string dir = fresh_folder();
  const std::string a = placed_model(pair.first, dir, "first.ldr");
  const std::string b = placed_model(pair.second, dir, "second.ldr");
  const RunResult at_once = run_tricrux({"-L", kLibrary, a, b, "cut.ldr"}, dir);
  ASSERT_EQ(at_once.status, 0) << at_once.out;
  EXPECT_EQ(at_once.err, "");
  ASSERT_EQ(run_command({TRICRUX_FLATTEN_EXE, "-L", kLibrary, a, "a.ldr"}, dir).status, 0);
  ASSERT_EQ(run_command({TRICRUX_FLATTEN_EXE, "-L", kLibrary, b, "b.ldr"}, dir).status, 0);
  const RunResult in_steps = run_tricrux({"a.ldr", "b.ldr", "steps.ldr"}, dir);
  ASSERT_EQ(in_steps.status, 0) << in_steps.out;
  const std::string cut = read_file(dir + "/cut.ldr");
  EXPECT_EQ(edge_lines(cut), edge_lines(read_file(dir + "/steps.ldr")));
  EXPECT_NE(edge_lines(cut), "");
  EXPECT_EQ(cut.rfind("0 Intersection " + a + " " + b + "\n0 Name: cut.ldr\n", 0), 0u) << cut;
  EXPECT_EQ(without_flattening_lines(at_once.out), in_steps.out);
  EXPECT_NE(at_once.out.find("\nbox of the faces: "), std::string::npos) << at_once.out;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(FlattenMode, WithinTheTables, ::testing::ValuesIn(kWithinTheTables),
                         [](const ::testing::TestParamInfo<PlacedPair>& info) {
                           return std::string(info.param.name);
                         });

// The triangles of a model flattened in this process, through the library's code.
void flatten_here(const std::string& path, OwnedTriangles& owned) {
  FlattenRun run;
  run.search_folders = library_search_folders({kLibrary});
  FlattenError error;
  const int model = load_model_file(run, path, error);
  ASSERT_TRUE(model >= 0 && expand_model(run, model, error)) << error.message;
  owned.places.assign(static_cast<size_t>(run.models[model].triangles), Triangle{});
  owned.table = TriangleTable{owned.places.data(), 0, static_cast<int>(owned.places.size())};
  FlattenCounts counts;
  ASSERT_TRUE(flattened_triangles(run, model, owned.table, counts, error)) << error.message;
}

// Above the fixed capacities (more than 1000 triangles a model, more than 2000 segments): the cut
// is what every pair through the plain pair test and the plain condensing give, written as the
// cutter writes it.
const PlacedPair kAboveTheTables[] = {
    {"plate_and_round_brick", "plate_2x8.ldr", "round_on_plate.ldr"},
    {"wall_and_round_bricks", "wall_of_five.ldr", "round_row.ldr"},
};

class AboveTheTables : public ::testing::TestWithParam<PlacedPair> {};

TEST_P(AboveTheTables, SameCutAsThePlainLoopAndCondensing) {
  const PlacedPair& pair = GetParam();
  const std::string dir = fresh_folder();
  const std::string a = kReal + "/" + pair.first, b = kReal + "/" + pair.second;
  const RunResult r = run_tricrux({"-L", kLibrary, a, b, "cut.ldr"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;

  static OwnedTriangles file1, file2;
  ASSERT_NO_FATAL_FAILURE(flatten_here(a, file1));
  ASSERT_NO_FATAL_FAILURE(flatten_here(b, file2));
  EXPECT_GT(file1.table.count + file2.table.count, kMaxTriangles);
  int small = 0;
  std::vector<Segment> segments = plain::sweep(file1.table, file2.table, small);
  std::vector<int> classes;
  plain::condense(segments, classes);
  OwnedSegments expected;
  expected.assign(segments);
  for (size_t i = 0; i < classes.size(); ++i) expected.classes[i] = classes[i];
  FILE* out = scratch_stream();
  console_of([&] { write_intersection_file(out, a.c_str(), b.c_str(), "cut.ldr", expected.table); });
  EXPECT_TRUE(read_file(dir + "/cut.ldr") == contents_of(out)) << "the cuts differ";
  std::fclose(out);
  EXPECT_NE(r.out.find("\n" + std::to_string(segments.size()) + " triangle intersections found\n" +
                       std::to_string(small) + " small line(s) < 0.001 ignored\n"),
            std::string::npos)
      << r.out;
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(FlattenMode, AboveTheTables, ::testing::ValuesIn(kAboveTheTables),
                         [](const ::testing::TestParamInfo<PlacedPair>& info) {
                           return std::string(info.param.name);
                         });

// More than 2000 segments is no overflow in flatten mode: the table grows.
TEST(FlattenMode, MoreSegmentsThanTheFixedTable) {
  const std::string dir = fresh_folder();
  std::string plates = "4 16 0 0 0 1000 0 0 1000 4 0 0 4 0\n4 16 0 0 1 1000 0 1 1000 4 1 0 4 1\n";
  std::string crossers;
  for (int i = 0; i < 600; ++i) {
    const std::string x = std::to_string(10 + i) + ".5";
    crossers += "3 16 " + x + " -1 -1 " + x + " 5 -1 " + x + " 2 3\n";
  }
  make_tree(dir, {{"a.ldr", plates}, {"b.ldr", crossers}});
  const RunResult r = run_tricrux({"--flatten", "a.ldr", "b.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  const size_t found = r.out.find(" triangle intersections found\n");
  ASSERT_NE(found, std::string::npos) << r.out;
  EXPECT_GT(std::stoi(r.out.substr(r.out.rfind('\n', found) + 1)), kMaxSegments) << r.out;
  EXPECT_NE(r.out.find("\n1200 line(s) written\n"), std::string::npos) << r.out;
  fs::remove_all(dir);
}

// Without an option the run is the program as it always was: the library in the environment
// changes nothing, and references are counted, not followed.
TEST(FlattenMode, NoOptionNoFlatteningWhateverTheEnvironment) {
  const std::string dir = fresh_folder();
  const std::string a = kReal + "/wall.ldr", b = kReal + "/round.ldr";
  const RunResult plain = run_tricrux({a, b, "plain.ldr"}, dir);
  const RunResult with_env =
      run_command({"/usr/bin/env", "LDRAWDIR=" + kLibrary, TRICRUX_EXE, a, b, "env.ldr"}, dir);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(with_env.status, 0);
  EXPECT_EQ(with_env.out, plain.out);
  EXPECT_NE(plain.out.find("\n0 triangles in file 1\n"), std::string::npos) << plain.out;
  EXPECT_EQ(read_file(dir + "/env.ldr").substr(read_file(dir + "/env.ldr").find("0 Author")),
            read_file(dir + "/plain.ldr").substr(read_file(dir + "/plain.ldr").find("0 Author")));
  fs::remove_all(dir);
}

// --flatten alone takes the library from LDRAWDIR; -L roots come before it.
TEST(FlattenMode, FlattenAloneUsesTheEnvironmentsLibrary) {
  const std::string dir = fresh_folder();
  const std::string a = kReal + "/wall.ldr", b = kReal + "/round.ldr";
  const RunResult r = run_command(
      {"/usr/bin/env", "LDRAWDIR=" + kLibrary, TRICRUX_EXE, "--flatten", a, b, "out.ldr"}, dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n700 triangles in file 1\n"), std::string::npos) << r.out;
  const RunResult both = run_command({"/usr/bin/env", "LDRAWDIR=" + dir + "/nowhere", TRICRUX_EXE,
                                      "-L", kLibrary, a, b, "out2.ldr"},
                                     dir);
  EXPECT_EQ(both.status, 0) << both.out;
  EXPECT_NE(both.out.find("Not a library: '" + dir + "/nowhere' does not exist\n"),
            std::string::npos)
      << both.out;
  EXPECT_EQ(edge_lines(read_file(dir + "/out.ldr")), edge_lines(read_file(dir + "/out2.ldr")));
  fs::remove_all(dir);
}

struct Refusal {
  std::string name;
  std::vector<std::string> args;  // run in a folder holding the files below and an old out.ldr
  std::vector<std::pair<std::string, std::string>> files;
  int status;
  std::string console_end;  // before the prompt
};

const std::string kOldCut = "0 an earlier cut\n2 24 1 2 3 4 5 6\n";
const std::string kFace = "3 16 0 0 0 1 0 0 0 1 0\n";
const std::string kRefTo = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 ";

// A chain of files, each holding ten references to the next, the last ten triangles: 10^levels
// triangles from a few bytes.
std::vector<std::pair<std::string, std::string>> chain(int levels) {
  std::string last;
  for (int r = 0; r < 10; ++r) last += kFace;
  const std::map<std::string, std::string> files = ten_a_level(levels, "a.ldr", last);
  return {files.begin(), files.end()};
}

std::vector<Refusal> refusals() {
  std::vector<std::pair<std::string, std::string>> huge = chain(7);
  huge.push_back({"b.ldr", kFace});
  return {
      {"missing_reference", {"--flatten", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kRefTo + "nothere.dat\n"}, {"b.ldr", kFace}}, 5,
       "a.ldr:1: reference 'nothere.dat' not found (no library: give -L DIR or set LDRAWDIR)\n"},
      {"missing_reference_in_file_2", {"-L", "lib", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", "0 x\n" + kRefTo + "gone.dat\n"}, {"lib/parts/x.dat", kFace}},
       5, "b.ldr:2: reference 'gone.dat' not found in the model's folder or the library\n"},
      {"reference_cycle", {"--flatten", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kRefTo + "loop.dat\n"}, {"loop.dat", kRefTo + "a.ldr\n"}, {"b.ldr", kFace}}, 6,
       "reference cycle: ./loop.dat -> ./a.ldr -> ./loop.dat\n"},
      {"refused_name", {"--flatten", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kRefTo + "../secret.dat\n"}, {"b.ldr", kFace}}, 6,
       "a.ldr:1: reference '../secret.dat' is refused: a name must stay inside the folder it is "
       "looked up in (no absolute path, no '..')\n"},
      {"malformed_line", {"--flatten", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", "3 16 0 0 0 1 0 0 0 1\n"}}, 6,
       "b.ldr:1: a type 3 line needs a colour and 9 numbers\n"},
      {"more_triangles_than_flattening_takes", {"--flatten", "a.ldr", "b.ldr", "out.ldr"}, huge,
       3, "the model expands to more than 10000000 triangles\n"},
      {"references_to_empty_leaves", {"--flatten", "a.mpd", "b.ldr", "out.ldr"},
       {{"a.mpd", empty_leaf_bomb()}, {"b.ldr", kFace}}, 3,
       "the model's references reach more than 100000000 lines (faces and references)\n"},
      {"reference_name_with_a_nul_byte", {"--flatten", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", kRefTo + std::string("x.dat\0junk\n", 11)}, {"x.dat", kFace}},
       6, "b.ldr:1: a NUL byte in the line: no text line holds one\n"},
      {"model_that_holds_more_than_its_size", {"--flatten", "/proc/self/mounts", "b.ldr", "out.ldr"},
       {{"b.ldr", kFace}}, 2,
       "/proc/self/mounts: holds more than its size of 0 bytes (a file the system makes as it is "
       "read?): give a model file\n"},
      {"model_missing", {"--flatten", "none.ldr", "b.ldr", "out.ldr"}, {{"b.ldr", kFace}}, 2,
       "none.ldr: cannot open: No such file or directory\n"},
      {"output_is_a_library_part", {"-L", "lib", "a.ldr", "b.ldr", "lib/parts/x.dat"},
       {{"a.ldr", kRefTo + "x.dat\n"}, {"b.ldr", kFace}, {"lib/parts/x.dat", kFace}}, 2,
       "Can't create file\nlib/parts/x.dat\nOutput file is one of the files read: "
       "lib/parts/x.dat\n"},
      {"output_is_an_input", {"--flatten", "a.ldr", "b.ldr", "b.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 2,
       "Can't create file\nb.ldr\nOutput file is one of the files read: b.ldr\n"},
      {"no_models_after_the_options", {"-L", "lib", "a.ldr", "out.ldr"},
       {{"a.ldr", kFace}}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
      {"library_option_without_a_folder", {"a.ldr", "b.ldr", "out.ldr", "-L"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 1,
       "Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n"},
      {"keep_without_trim", {"--keep", "1:all", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
      {"keep_of_no_class", {"--trim", "--keep", "1:most", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
      {"keep_of_a_third_model", {"--trim", "--keep", "3:all", "a.ldr", "b.ldr", "out.ldr"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
      {"keep_last", {"--trim", "a.ldr", "b.ldr", "out.ldr", "--keep"},
       {{"a.ldr", kFace}, {"b.ldr", kFace}}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
      {"dash_l_last", {"-L"}, {}, 1,
       "Usage: Tricrux [-L LibraryDir]... [--flatten] LdrawFile1 LdrawFile2 "
       "LdrawIntersectionFileOut\n"},
  };
}

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refusals : public ::testing::TestWithParam<Refusal> {};

// Each failure: its status, its one-line message before the prompt, the wait for a key, and the
// files as they were (the old cut kept, no new file made).
TEST_P(Refusals, StatusMessageAndFilesKept) {
  const Refusal& c = GetParam();
  const std::string dir = fresh_folder();
  for (const auto& file : c.files) make_tree(dir, {{file.first, file.second}});
  write_file(dir + "/out.ldr", kOldCut);
  const RunResult r = run_tricrux(c.args, dir);
  EXPECT_EQ(r.status, c.status) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string end = c.console_end + kPrompt;
  ASSERT_GE(r.out.size(), end.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
  EXPECT_EQ(read_file(dir + "/out.ldr"), kOldCut);
  for (const auto& file : c.files)
    EXPECT_TRUE(read_file(dir + "/" + file.first) == file.second) << file.first << " changed";
  size_t entries = 0;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    entries += it->is_regular_file();
  EXPECT_EQ(entries, c.files.size() + 1) << "a file was left behind";
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(FlattenMode, Refusals, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                           return info.param.name;
                         });

#if !defined(TRICRUX_SANITIZE)
// A model larger than memory ends with its own status and message, not a crash: a million
// triangles in an address space of 48 MiB.
TEST(FlattenMode, NotEnoughMemoryIsAStatus) {
  const std::string dir = fresh_folder();
  for (const auto& file : chain(5)) make_tree(dir, {{file.first, file.second}});
  make_tree(dir, {{"b.ldr", kFace}});
  write_file(dir + "/out.ldr", kOldCut);
  const RunResult r = run_command({TRICRUX_EXE, "--flatten", "a.ldr", "b.ldr", "out.ldr"}, dir,
                                  Stdin::kAtEnd, 0, 48L << 20);
  EXPECT_EQ(r.status, 7) << r.out;
  EXPECT_NE(r.out.find("\nNot enough memory for "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - kPrompt.size()), kPrompt);
  EXPECT_EQ(read_file(dir + "/out.ldr"), kOldCut);
  fs::remove_all(dir);
}
#endif

// The wait after a failure ends at one key, as after any failure.
TEST(FlattenMode, AFailureWaitsForAKey) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"a.ldr", kRefTo + "nothere.dat\n"}, {"b.ldr", kFace}});
  const RunResult r = run_tricrux({"--flatten", "a.ldr", "b.ldr", "out.ldr"}, dir, Stdin::kKey);
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.out.substr(r.out.size() - kPrompt.size()), kPrompt);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tricrux
