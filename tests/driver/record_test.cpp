// The record that a run fills for the page: the same run as on the console, as data.
#include "driver/driver.h"
#include "tests/support/files.h"
#include "tests/support/memory_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace tricrux {
namespace {

// Runs the command in the test's own process and checks the record it fills against results worked
// out by hand. Each test builds a folder of small LDraw models, calls run_in, which enters that
// folder and captures the console, and then reads the record's fields. Three of the tests go on to
// call write_record and check result.json; two of those also check the sizes of the .bin files
// beside it. Models are indexed from 0 in the record but numbered from 1 in the file names.
const std::string kLibrary = TRICRUX_TEST_DATA "/ldraw-library";

// tricrux run in this process, in dir, with record; its console in console.
int run_in(const std::string& dir, std::vector<std::string> args, RunRecord& record,
           std::string& console) {
  std::freopen("/dev/null", "r", stdin);  // a failure's wait ends at once
  char previous[4096];
  // EXPECT is used here because a fatal ASSERT compiles only in a function that returns void.
  EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  args.insert(args.begin(), "tricrux");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so the program name must be inserted before this
  // loop and args must not change until the run has ended.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int status = -1;
  console = console_of([&] { status = run_tricrux(static_cast<int>(args.size()), argv.data(), &record); });
  // The working directory belongs to the whole process, so without this step later tests would
  // start in this test's folder.
  EXPECT_EQ(chdir(previous), 0);
  // Set before write_record is called, since result.json carries the status too.
  record.status = status;
  return status;
}

TEST(Record, APlainRunGivesItsModelsFacesAndLines) {
  const std::string dir = fresh_folder();
  // No x.dat is made: a plain run counts the reference without following it. Model b lies in the
  // plane y = 1 and spans x from -0.25 to 4.25 at z = 0, so it crosses the whole square, from
  // (0,1,0) to (4,1,0).
  make_tree(dir, {{"a.ldr", "4 16 0 0 0 4 0 0 4 4 0 0 4 0\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 x.dat\n"},
                  {"b.ldr", "3 16 -1 1 -1 5 1 -1 2 1 3\n"}});
  RunRecord record;
  std::string console;
  ASSERT_EQ(run_in(dir, {"a.ldr", "b.ldr", "cut.ldr"}, record, console), 0) << console;
  EXPECT_FALSE(record.failed);
  EXPECT_TRUE(record.cut_complete);
  EXPECT_FALSE(record.flatten_mode);
  EXPECT_EQ(record.models[0].triangles, 2);
  EXPECT_EQ(record.models[0].references, 1);
  EXPECT_EQ(record.models[1].triangles, 1);
  // The quadrilateral becomes two triangles of three corners with three coordinates each, 18
  // floats; index 3 is the second corner's x.
  EXPECT_EQ(record.models[0].faces.size(), 18u);
  EXPECT_EQ(record.models[0].faces[3], 4.0f);
  // The cut passes through both triangles of the square, yet comes out as one line, six floats.
  EXPECT_EQ(record.counts.lines_written, 1);
  EXPECT_NE(console.find("\n1 line(s) written\n"), std::string::npos);
  EXPECT_EQ(record.lines, (std::vector<float>{0, 1, 0, 4, 1, 0}));

  ASSERT_TRUE(write_record(record, dir));
  const std::string json = read_file(dir + "/result.json");
  EXPECT_NE(json.find("\"status\":0,\"failed\":false,\"failure\":\"\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"limits\":{\"triangles\":1000,\"segments\":2000}"), std::string::npos);
  EXPECT_NE(json.find("\"models\":[{\"triangles\":2,\"references\":1,\"holds\":2,\"files\":-1,"),
            std::string::npos) << json;
  EXPECT_EQ(read_file(dir + "/faces1.bin").size(), 18 * sizeof(float));
  EXPECT_EQ(read_file(dir + "/lines.bin").size(), 6 * sizeof(float));
  EXPECT_EQ(read_file(dir + "/colours1.bin").size(), 0u);
}

// A failure: its kind, file, line and name, as data; a name with a quote stays one JSON string.
TEST(Record, AFailureGivesItsKindFileLineAndName) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"a.ldr", "0 x\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 gone \"1\".dat\n"},
                  {"b.ldr", "3 16 -1 1 -1 5 1 -1 2 1 3\n"}});
  RunRecord record;
  std::string console;
  EXPECT_EQ(run_in(dir, {"--flatten", "a.ldr", "b.ldr", "cut.ldr"}, record, console), 5);
  EXPECT_TRUE(record.failed);
  EXPECT_EQ(record.failure, Failure::kMissingReference);
  EXPECT_EQ(record.file, "a.ldr");
  EXPECT_EQ(record.line, 2);
  EXPECT_EQ(record.name, "gone \"1\".dat");
  EXPECT_NE(console.find(record.message + "\n"), std::string::npos) << console;
  ASSERT_TRUE(write_record(record, dir));
  const std::string json = read_file(dir + "/result.json");
  EXPECT_NE(json.find("\"failure\":\"missing-reference\",\"file\":\"a.ldr\",\"line\":2,"
                      "\"name\":\"gone \\\"1\\\".dat\""),
            std::string::npos) << json;

  // A new record, so that nothing from the failure above can satisfy these checks.
  RunRecord too_many;
  std::string text;
  // One triangle more than the limit of 1000; holds still gives the full 1001.
  for (int k = 0; k < 1001; ++k) text += "3 16 0 0 0 1 0 0 0 1 0\n";
  make_tree(dir, {{"many.ldr", text}});
  EXPECT_EQ(run_in(dir, {"many.ldr", "b.ldr", "cut.ldr"}, too_many, console), 3);
  EXPECT_EQ(too_many.failure, Failure::kTooManyTriangles);
  EXPECT_EQ(too_many.file, "many.ldr");
  EXPECT_EQ(too_many.models[0].holds, 1001);
}

// Flatten mode through the library: the faces the cut read, in the library's colours.
TEST(Record, FlattenModeGivesTheFlattenedFacesInTheirColours) {
  const std::string dir = fresh_folder();
  // The quadrilateral in q.dat has colour 16 and so takes the reference's colour 4, which
  // LDConfig.ldr defines. The other face carries its red, green and blue in the number itself.
  make_tree(dir, {{"lib/LDConfig.ldr", "0 !COLOUR Red CODE 4 VALUE #C91A09 EDGE #333333\n"},
                  {"a.ldr", "1 4 0 0 0 1 0 0 0 1 0 0 0 1 q.dat\n3 0x2FF8000 0 0 0 1 0 0 0 1 0\n"},
                  {"lib/parts/q.dat", "4 16 0 0 0 4 0 0 4 4 0 0 4 0\n"},
                  {"b.ldr", "3 16 -1 1 -1 5 1 -1 2 1 3\n"}});
  RunRecord record;
  std::string console;
  ASSERT_EQ(run_in(dir, {"-L", "lib", "a.ldr", "b.ldr", "cut.ldr"}, record, console), 0) << console;
  EXPECT_TRUE(record.flatten_mode);
  EXPECT_EQ(record.palette_colours, 1);
  EXPECT_EQ(record.models[0].triangles, 3);
  EXPECT_EQ(record.models[0].files, 1);
  // Three triangles with three corners of three channels make 27 floats. The third triangle
  // therefore starts at 2 x 9 = 18, and 19 is its green.
  ASSERT_EQ(record.models[0].colours.size(), 27u);
  EXPECT_FLOAT_EQ(record.models[0].colours[0], 0xC9 / 255.0f);  // the quadrilateral: colour 4
  EXPECT_FLOAT_EQ(record.models[0].colours[18], 1.0f);          // the triangle: 0x2FF8000
  EXPECT_FLOAT_EQ(record.models[0].colours[19], 0x80 / 255.0f);
  // Colour 16 at the top level has no reference to take a colour from and is recorded as -1. The
  // size is tested first, so an empty list is never indexed.
  EXPECT_TRUE(record.models[1].colours.size() == 9u && record.models[1].colours[0] == -1.0f);
}

// A trim: each model's pieces, kept and dropped, in their colours; the two together its surface,
// the kept ones the trimmed file's.
TEST(Record, ATrimGivesThePiecesKeptAndDropped) {
  const std::string dir = fresh_folder();
  const auto box = [](double x0, double y0, double z0, double x1, double y1, double z1) {
    std::string text = "0 BFC CERTIFY CCW\n";
    // Bits 0, 1 and 2 of a corner's number choose the far x, y and z: corner 5 is (x1, y0, z1).
    // Each side runs counter-clockwise seen from outside, as the certified header promises.
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& side : sides) {
      text += "4 4";
      for (int i : side) {
        text += " " + std::to_string(i & 1 ? x1 : x0) + " " + std::to_string(i & 2 ? y1 : y0) + " " +
                std::to_string(i & 4 ? z1 : z0);
      }
      text += "\n";
    }
    return text;
  };
  make_tree(dir, {{"lib/LDConfig.ldr", "0 !COLOUR Red CODE 4 VALUE #C91A09 EDGE #333333\n"},
                  {"a.ldr", box(0, 0, 0, 10, 10, 10)}, {"b.ldr", box(5, 4, 3, 15, 14, 13)}});
  RunRecord record;
  std::string console;
  ASSERT_EQ(run_in(dir, {"-L", "lib", "--trim", "--keep", "2:inside", "a.ldr", "b.ldr", "cut.ldr"}, record, console), 0)
      << console;
  const auto area = [](const std::vector<float>& faces) {
    double total = 0;
    // Nine floats make a triangle, whose area is half the length of the cross product of two
    // edges. An empty list gives 0.
    for (size_t i = 0; i + 9 <= faces.size(); i += 9) {
      const double u[3] = {faces[i + 3] - faces[i], faces[i + 4] - faces[i + 1], faces[i + 5] - faces[i + 2]};
      const double v[3] = {faces[i + 6] - faces[i], faces[i + 7] - faces[i + 1], faces[i + 8] - faces[i + 2]};
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      total += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
    }
    return total;
  };
  // Each box 600; of A, 107 lies inside B (dropped); of B, 107 inside A (kept, a difference).
  for (int m = 0; m < 2; ++m) {
    const ModelRecord& r = record.models[m];
    EXPECT_TRUE(r.trimmed);
    EXPECT_NEAR(area(r.kept) + area(r.dropped), 600, 1e-3);
    // The boxes overlap by 5 x 6 x 7, so each has 6 x 7 + 5 x 7 + 5 x 6 = 107 of its surface
    // inside the other. A, given no --keep, keeps its outside, 493; B keeps its inside, so its 493
    // is in dropped.
    EXPECT_NEAR(area(m == 0 ? r.kept : r.dropped), 600 - 107, 1e-3);
    ASSERT_EQ(r.kept_colours.size(), r.kept.size());
    ASSERT_EQ(r.dropped_colours.size(), r.dropped.size());
    EXPECT_FLOAT_EQ(r.kept_colours[0], 0xC9 / 255.0f);
  }
  ASSERT_TRUE(write_record(record, dir));
  EXPECT_NE(read_file(dir + "/result.json").find("\"trimmed\":true}"), std::string::npos);
  EXPECT_EQ(read_file(dir + "/kept2.bin").size(), record.models[1].kept.size() * sizeof(float));
  // The size of dropped serves for its colours because the two lists were found equally long
  // above.
  EXPECT_EQ(read_file(dir + "/droppedcolours1.bin").size(), record.models[0].dropped.size() * sizeof(float));
}

}  // namespace
}  // namespace tricrux
