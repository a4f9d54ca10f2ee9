// The flattener as a library: which file a name finds, where a point lands, which colour a face
// gets, and that the numbers written read back as the very doubles computed.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"
#include "tests/support/memory_file.h"
#include "tests/support/tables.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

const std::string kLibrary = std::string(TRICRUX_TEST_DATA) + "/ldraw-library";

struct Flat {
  bool ok = true;
  Failure failure = Failure::kUsage;  // when not ok
  std::string message;
  std::string faces;  // what write_flattened wrote
  int files = 0;
};

Flat flatten(const std::string& model, const std::vector<std::string>& roots,
             const std::vector<Box>& crop = {}) {
  FlattenRun run;
  run.search_folders = library_search_folders(roots);
  FlattenError error;
  const int m = load_model_file(run, model, error);
  Flat flat;
  if (m < 0 || !expand_model(run, m, error)) {
    flat.ok = false;
    flat.failure = error.kind;
    flat.message = error.message;
    return flat;
  }
  FILE* out = scratch_stream();
  FlattenCounts counts;
  if (!write_flattened(run, m, crop, out, counts, error)) {
    flat.ok = false;
    flat.failure = error.kind;
    flat.message = error.message;
  }
  flat.files = counts.files;
  flat.faces = contents_of(out);
  std::fclose(out);
  return flat;
}

// A one-triangle file whose first x is its mark, so the output tells which file was found.
std::string marked(int mark) {
  return "3 16 " + std::to_string(mark) + " 0 0 0 1 0 0 0 1\n";
}

struct ResolutionCase {
  const char* name;
  std::map<std::string, std::string> files;  // below the test's folder
  std::vector<std::string> roots;            // below the test's folder
  std::string expected;
};

const std::string kRef = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 ";

const ResolutionCase kResolution[] = {
    {"section_of_the_multi_part_file_first",
     {{"m/model.mpd", "0 FILE main.ldr\n" + kRef + "sub.ldr\n0 NOFILE\n0 FILE Sub.LDR\n" +
                          marked(1) + "0 NOFILE\n"},
      {"m/sub.ldr", marked(2)}, {"lib/parts/sub.ldr", marked(3)}},
     {"lib"}, marked(1)},
    {"own_folder_before_the_library",
     {{"m/model.mpd", kRef + "sub.ldr\n"}, {"m/sub.ldr", marked(2)},
      {"lib/parts/sub.ldr", marked(3)}},
     {"lib"}, marked(2)},
    {"roots_in_the_order_given",
     {{"m/model.ldr", kRef + "x.dat\n"}, {"one/parts/x.dat", marked(4)},
      {"two/parts/x.dat", marked(5)}},
     {"two", "one"}, marked(5)},
    {"parts_before_p_before_models",
     {{"m/model.ldr", kRef + "x.dat\n" + kRef + "y.dat\n"}, {"lib/parts/x.dat", marked(6)},
      {"lib/p/x.dat", marked(7)}, {"lib/p/y.dat", marked(8)}, {"lib/models/y.dat", marked(9)}},
     {"lib"}, marked(6) + marked(8)},
    {"case_and_backslashes_in_name_and_folders",
     {{"m/model.ldr", kRef + "S\\Sub01.DAT\n"}, {"lib/PARTS/s/sub01.dat", marked(10)}},
     {"lib"}, marked(10)},
    {"primitives_in_p_48",
     {{"m/model.ldr", kRef + "48\\ring.dat\n"}, {"lib/p/48/ring.dat", marked(11)}},
     {"lib"}, marked(11)},
    {"unofficial_after_its_root",
     {{"m/model.ldr", kRef + "u.dat\n" + kRef + "x.dat\n"},
      {"lib/Unofficial/parts/u.dat", marked(12)}, {"lib/Unofficial/parts/x.dat", marked(13)},
      {"lib/parts/x.dat", marked(14)}},
     {"lib"}, marked(12) + marked(14)},
    {"a_sub_file_finds_names_from_its_own_folder_first",
     {{"m/model.ldr", kRef + "a.dat\n"}, {"lib/parts/a.dat", kRef + "s\\b.dat\n"},
      {"lib/parts/s/b.dat", kRef + "c.dat\n"}, {"lib/parts/s/c.dat", marked(15)},
      {"lib/parts/c.dat", marked(16)}},
     {"lib"}, marked(15)},
};

class Resolution : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(Resolution, FindsTheRightFile) {
  const ResolutionCase& c = GetParam();
  const std::string dir = fresh_folder();
  make_tree(dir, c.files);
  std::vector<std::string> roots;
  for (const std::string& r : c.roots) roots.push_back(dir + "/" + r);
  std::string model;
  for (const auto& file : c.files)
    if (file.first.rfind("m/model", 0) == 0) model = dir + "/" + file.first;
  const Flat flat = flatten(model, roots);
  EXPECT_EQ(flat.message, "");
  EXPECT_EQ(flat.faces, c.expected);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Flatten, Resolution, ::testing::ValuesIn(kResolution),
                         CaseName());

// Both spellings present, on a file system that keeps them apart: each finds its own, and a
// spelling that matches neither exactly finds one of them through the listing.
TEST(Resolution, AnExactSpellingWinsOverAnotherCase) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"m/model.ldr", kRef + "X.DAT\n" + kRef + "x.dat\n" + kRef + "S\\Y.DAT\n"},
                  {"lib/parts/x.dat", marked(17)},
                  {"lib/parts/X.DAT", marked(18)},
                  {"lib/parts/s/y.dat", marked(19)}});
  if (read_file(dir + "/lib/parts/x.dat") == read_file(dir + "/lib/parts/X.DAT"))
    GTEST_SKIP() << "this file system does not keep names apart by case";
  const Flat flat = flatten(dir + "/m/model.ldr", {dir + "/lib"});
  EXPECT_EQ(flat.message, "");
  EXPECT_EQ(flat.faces, marked(18) + marked(17) + marked(19));
  fs::remove_all(dir);
}

// The library's parts/ may hold tens of thousands of names: a name spelt as the file is, or in
// the library's lower case, is found without reading any listing, neither of the model's own
// folder nor of parts/ on the way to a primitive in p/.
TEST(Resolution, ExactSpellingsReadNoListing) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", kRef + "a.dat\n" + kRef + "S\\B.DAT\n" + kRef + "STUD.DAT\n"},
                  {"other.ldr", ""},
                  {"lib/parts/a.dat", marked(1)},
                  {"lib/parts/s/b.dat", marked(2)},
                  {"lib/p/stud.dat", marked(3)}});
  FlattenRun run;
  run.search_folders = library_search_folders({dir + "/lib"});
  run.listings.clear();  // finding parts/ and p/ in the root lists the root itself
  FlattenError error;
  const int m = load_model_file(run, dir + "/model.ldr", error);
  ASSERT_TRUE(m >= 0 && expand_model(run, m, error)) << error.message;
  for (const auto& listed : run.listings) ADD_FAILURE() << listed.first << " was listed";
  fs::remove_all(dir);
}

// A spelling that only a listing finds is still found, in the first folder that holds it, once
// no folder holds the name as written or in lower case.
TEST(Resolution, AListingFindsWhatNoSpellingFinds) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"m/model.ldr", kRef + "Part.Dat\n"},
                  {"m/PART.DAT", marked(4)},
                  {"lib/parts/pArt.dat", marked(5)}});
  if (exists(dir + "/m/part.dat")) GTEST_SKIP() << "this file system does not keep names apart by case";
  const Flat flat = flatten(dir + "/m/model.ldr", {dir + "/lib"});
  EXPECT_EQ(flat.message, "");
  EXPECT_EQ(flat.faces, marked(4));
  fs::remove_all(dir);
}

TEST(Resolution, RealSubPartThroughItsLibraryName) {
  // 3001.dat names its sub-part "s\3001s01.dat"; here it is asked for in capitals.
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", kRef + "S\\3001S01.DAT\n"}});
  const Flat flat = flatten(dir + "/model.ldr", {kLibrary});
  EXPECT_TRUE(flat.ok) << flat.message;
  EXPECT_NE(flat.faces, "");
  fs::remove_all(dir);
}

// The transform of each level, worked out by hand. The child holds one triangle
// (1,2,3) (4,5,6) (7,8,9).
struct TransformCase {
  const char* name;
  std::string model;
  std::string expected;
};

const std::string kChild = "3 16 1 2 3 4 5 6 7 8 9\n";

const TransformCase kTransforms[] = {
    {"translated", "1 16 10 20 30 1 0 0 0 1 0 0 0 1 child.dat\n",
     "3 16 11 22 33 14 25 36 17 28 39\n"},
    // A quarter turn about y: x' = z, z' = -x.
    {"rotated", "1 16 0 0 0 0 0 1 0 1 0 -1 0 0 child.dat\n", "3 16 3 2 -1 6 5 -4 9 8 -7\n"},
    {"mirrored", "1 16 0 0 0 -1 0 0 0 1 0 0 0 1 child.dat\n", "3 16 -1 2 3 -4 5 6 -7 8 9\n"},
    {"scaled_and_sheared", "1 16 0 0 0 2 1 0 0 3 0 0 0 0.5 child.dat\n",
     "3 16 4 6 1.5 13 15 3 22 24 4.5\n"},
    // mid.dat translates by (1,0,0); the top turns a quarter about y, then moves by (0,100,0):
    // the inner translation comes first, so the point (1,2,3) goes to (2,2,3), then (3,102,-2).
    {"nested_innermost_first", "1 16 0 100 0 0 0 1 0 1 0 -1 0 0 mid.dat\n",
     "3 16 3 102 -2 6 105 -5 9 108 -8\n"},
};

class Transform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(Transform, CarriesPointsToWorldCoordinates) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", GetParam().model},
                  {"child.dat", kChild},
                  {"mid.dat", "1 16 1 0 0 1 0 0 0 1 0 0 0 1 child.dat\n"}});
  const Flat flat = flatten(dir + "/model.ldr", {});
  EXPECT_EQ(flat.message, "");
  EXPECT_EQ(flat.faces, GetParam().expected);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Flatten, Transform, ::testing::ValuesIn(kTransforms),
                         CaseName());

TEST(Flatten, QuadrilateralsStayQuadrilateralsAndOtherLinesGo) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr",
                   "0 comment\n2 24 0 0 0 1 1 1\n5 24 0 0 0 1 1 1 2 2 2 3 3 3\n"
                   "4 16 0 0 0 1 0 0 1 1 0 0 1 0\n\n  3   16  1 1 1 2 2 2 3 3 3 extra\n"}});
  const Flat flat = flatten(dir + "/model.ldr", {});
  EXPECT_EQ(flat.faces, "4 16 0 0 0 1 0 0 1 1 0 0 1 0\n3 16 1 1 1 2 2 2 3 3 3\n");
  fs::remove_all(dir);
}

// A byte order mark is not part of the first line, and LF, CR LF and a lone CR each end a line,
// also for the line numbers of a message.
TEST(Flatten, EveryLineEndEndsALineAndAByteOrderMarkIsSkipped) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"bom.ldr", "\xEF\xBB\xBF" + kRef + "sub.dat\n"},
                  {"sub.dat", "3 16 1 0 0 1 0 0 0 1 0\r3 16 2 0 0 1 0 0 0 1 0\r\n"
                              "3 16 3 0 0 1 0 0 0 1 0\n3 16 4 0 0 1 0 0 0 1 0\r"},
                  {"broken.ldr", "0 a\r\n0 b\r0 c\n3 16 1 2 x\r\n"}});
  const Flat flat = flatten(dir + "/bom.ldr", {});
  EXPECT_EQ(flat.message, "");
  EXPECT_EQ(flat.faces, "3 16 1 0 0 1 0 0 0 1 0\n3 16 2 0 0 1 0 0 0 1 0\n"
                        "3 16 3 0 0 1 0 0 0 1 0\n3 16 4 0 0 1 0 0 0 1 0\n");
  const Flat broken = flatten(dir + "/broken.ldr", {});
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.failure, Failure::kInvalidModel);
  EXPECT_NE(broken.message.find("broken.ldr:4: "), std::string::npos) << broken.message;
  fs::remove_all(dir);
}

TEST(Flatten, Colour16TakesTheColourOfTheReferenceThatBringsItIn) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr",
                   "3 16 0 0 0 1 0 0 0 1 0\n"          // top level: stays 16
                   "1 4 0 0 0 1 0 0 0 1 0 0 0 1 a.dat\n"
                   "1 0x2FF0000 0 0 0 1 0 0 0 1 0 0 0 1 b.dat\n"},
                  {"a.dat", "3 16 1 0 0 1 0 0 0 1 0\n3 2 2 0 0 1 0 0 0 1 0\n"
                            "1 16 0 0 0 1 0 0 0 1 0 0 0 1 b.dat\n"},
                  {"b.dat", "3 16 3 0 0 1 0 0 0 1 0\n"}});
  const Flat flat = flatten(dir + "/model.ldr", {});
  EXPECT_EQ(flat.faces,
            "3 16 0 0 0 1 0 0 0 1 0\n"
            "3 4 1 0 0 1 0 0 0 1 0\n"        // 16 inside a colour-4 reference
            "3 2 2 0 0 1 0 0 0 1 0\n"        // its own colour kept
            "3 4 3 0 0 1 0 0 0 1 0\n"        // 16 through a 16 reference inside the 4
            "3 0x2FF0000 3 0 0 1 0 0 0 1 0\n");  // a direct colour passed down as written
  EXPECT_EQ(flat.files, 2);
  fs::remove_all(dir);
}

// A part that the model places many times is walked once and placed by each reference: the
// faces come out as those of a model that places a copy of the part under another name at each
// reference (each walked on its own), byte for byte: points, colours (16 through the reference,
// a colour of its own, 16 through a reference inside the part), the order; and a point carried
// out of range is told at the same face.
TEST(Flatten, APartPlacedManyTimesFlattensAsCopiesOfIt) {
  const std::string part = "3 16 0.1 0 0 1 0.3 0 0 1 1e-3\n"
                           "4 2 0 0 0 1 0 0 1 1 0 0 1 0\n"
                           "1 16 0 1 0 1 0 0 0 1 0 0 0 1 b.dat\n"
                           "1 5 0 2 0 0 1 0 -1 0 0 0 0 1 b.dat\n"
                           "3 16 7 7 7 8 7 7 7 8 7\n";
  const std::string placements[] = {"1 16 0 0 0 1 0 0 0 1 0 0 0 1 ",
                                    "1 4 10 0 0 -1 0 0 0 1 0 0 0 1 ",
                                    "1 0x2FF0000 0.1 0.2 0.3 0.8 -0.6 0 0.6 0.8 0 0 0 1 ",
                                    "1 16 -3 1e5 7 1 0 0 0 1e-3 0 0 0 3 "};
  std::map<std::string, std::string> tree = {{"a.dat", part}, {"b.dat", "3 16 3 0 0 1 0 0 0 1 0\n"}};
  std::string once, copies;
  for (int k = 0; k < 4; ++k) {
    once += placements[k] + "a.dat\n";
    copies += placements[k] + "a" + std::to_string(k) + ".dat\n";
    tree["a" + std::to_string(k) + ".dat"] = part;
    if (k == 1) once += "3 16 9 9 9 8 9 9 9 8 9\n", copies += "3 16 9 9 9 8 9 9 9 8 9\n";
  }
  tree["once.ldr"] = once;
  tree["copies.ldr"] = copies;
  // Out of range at the second placement.
  tree["far.ldr"] = placements[0] + "a.dat\n1 16 0 0 0 1e308 0 0 0 1 0 0 0 1 a.dat\n";
  tree["far_copies.ldr"] = placements[0] + "a0.dat\n1 16 0 0 0 1e308 0 0 0 1 0 0 0 1 a1.dat\n";
  const std::string dir = fresh_folder();
  make_tree(dir, tree);
  const Flat flat_once = flatten(dir + "/once.ldr", {});
  const Flat flat_copies = flatten(dir + "/copies.ldr", {});
  ASSERT_EQ(flat_once.message, "");
  EXPECT_EQ(flat_once.faces, flat_copies.faces);
  EXPECT_NE(flat_once.faces.find("\n3 4 "), std::string::npos);  // 16 through a colour-4 reference
  const Flat far = flatten(dir + "/far.ldr", {});
  const Flat far_copies = flatten(dir + "/far_copies.ldr", {});
  ASSERT_FALSE(far.ok);
  // (The first point out of range is b.dat's, 3 times 1e308, two references down.)
  EXPECT_NE(far.message.find("b.dat:1: point 1 of this face lies beyond the range of a double "
                             "once placed by the 2 reference(s) above it"),
            std::string::npos)
      << far.message;
  EXPECT_EQ(far.message, far_copies.message);
  EXPECT_EQ(far.faces, far_copies.faces);
  fs::remove_all(dir);
}

TEST(Flatten, NumbersReadBackAsTheDoublesComputed) {
  // Steps that round: thirds, tenths and a turn that is not a right angle.
  const std::string dir = fresh_folder();
  const double t[12] = {0.1, -7.3, 1.0 / 3.0, 0.8, -0.6, 0.0, 0.6, 0.8, 0.0, 0.0, 0.0, 1.0 / 7.0};
  char ref[512];
  std::snprintf(ref, sizeof ref, "1 16 %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g "
                "%.17g %.17g %.17g child.dat\n", t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7],
                t[8], t[9], t[10], t[11]);
  make_tree(dir, {{"model.ldr", ref}, {"child.dat", "3 16 0.1 0.2 0.3 1e-7 2.5e10 -3.75 9 8 7\n"}});
  const Flat flat = flatten(dir + "/model.ldr", {});
  ASSERT_EQ(flat.message, "");

  FILE* in = stream_of(flat.faces);
  static OwnedTriangles owned;
  TriangleTable& table = owned.table;
  ReadTally tally;
  console_of([&] { load_triangles(in, table, tally); });
  std::fclose(in);
  ASSERT_EQ(table.count, 1);
  const double child[9] = {0.1, 0.2, 0.3, 1e-7, 2.5e10, -3.75, 9, 8, 7};
  const Vec3 read[3] = {table.triangles[0].V0, table.triangles[0].V1, table.triangles[0].V2};
  for (int c = 0; c < 3; ++c) {
    const double x = child[3 * c], y = child[3 * c + 1], z = child[3 * c + 2];
    EXPECT_EQ(read[c].x, ((t[3] * x + t[4] * y) + t[5] * z) + t[0]);
    EXPECT_EQ(read[c].y, ((t[6] * x + t[7] * y) + t[8] * z) + t[1]);
    EXPECT_EQ(read[c].z, ((t[9] * x + t[10] * y) + t[11] * z) + t[2]);
  }
  fs::remove_all(dir);
}

TEST(Flatten, CropKeepsTheFacesWhoseBoxMeetsEveryBox) {
  const std::string dir = fresh_folder();
  make_tree(dir, {{"model.ldr", "3 16 0 0 0 1 0 0 0 1 0\n3 16 10 0 0 11 0 0 10 1 0\n"
                                "4 16 5 5 5 6 5 5 6 6 5 5 6 5\n"}});
  const Box left{Vec3{-1, -1, -1}, Vec3{1, 1, 1}};
  const Box touch{Vec3{11, 1, 0}, Vec3{20, 20, 0}};  // meets the second face at one corner
  const Box all{Vec3{-100, -100, -100}, Vec3{100, 100, 100}};
  EXPECT_EQ(flatten(dir + "/model.ldr", {}, {left}).faces, "3 16 0 0 0 1 0 0 0 1 0\n");
  EXPECT_EQ(flatten(dir + "/model.ldr", {}, {touch}).faces, "3 16 10 0 0 11 0 0 10 1 0\n");
  EXPECT_EQ(flatten(dir + "/model.ldr", {}, {all, left}).faces, "3 16 0 0 0 1 0 0 0 1 0\n");
  fs::remove_all(dir);
}

TEST(Flatten, BoundingBoxOfAPlacedPart) {
  // 3024 (Plate 1 x 1) spans x and z from -10 to 10 and y from -4 (its stud's top) to 8.
  FlattenRun run;
  run.search_folders = library_search_folders({kLibrary});
  FlattenError error;
  const int m = load_model_text(run, "placed.ldr", "1 16 100 0 0 1 0 0 0 1 0 0 0 1 3024.dat\n",
                                error);
  ASSERT_TRUE(m >= 0 && expand_model(run, m, error)) << error.message;
  Box box;
  ASSERT_TRUE(bounding_box(run, m, box, error));
  EXPECT_EQ(box.min.x, 90);
  EXPECT_EQ(box.max.x, 110);
  EXPECT_EQ(box.min.y, -4);
  EXPECT_EQ(box.max.y, 8);
  EXPECT_EQ(box.min.z, -10);
  EXPECT_EQ(box.max.z, 10);
  EXPECT_EQ(run.models[m].triangles, 76);
}

TEST(Flatten, EveryFileIsReadOnce) {
  FlattenRun run;
  run.search_folders = library_search_folders({kLibrary});
  FlattenError error;
  const int m = load_model_file(run, kLibrary + "/parts/3001.dat", error);
  ASSERT_TRUE(m >= 0 && expand_model(run, m, error)) << error.message;
  EXPECT_EQ(run.models[m].triangles, 700);
  std::map<std::string, int> reads;
  for (const ModelFile& f : run.files) ++reads[f.path];
  for (const auto& [path, n] : reads) EXPECT_EQ(n, 1) << path;
  EXPECT_EQ(run.files.size(), 10u);  // 3001.dat, its sub-part, and the primitives they use
}

}  // namespace
}  // namespace tricrux
