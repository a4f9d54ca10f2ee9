// The fronts of flattened faces: LDraw's back-face statements read per section, carried through
// references, INVERTNEXT and mirroring placements, against faces checked by hand and against
// closed parts of the real library.
#include "flatten/flatten.h"
#include "tests/support/flattened.h"
#include "tests/support/tables.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tricrux {
namespace {

const std::string kLibrary = std::string(TRICRUX_TEST_DATA) + "/ldraw-library";

Flattened flattened(const std::string& text) { return tricrux::flattened(text, kLibrary); }

const std::string kFace = "3 16 0 0 0 1 0 0 0 1 0\n";
const std::string kQuad = "4 16 0 0 0 1 0 0 1 1 0 0 1 0\n";
const std::string kPlaced = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 ";
const std::string kMirrored = "1 16 0 0 0 -1 0 0 0 1 0 0 0 1 ";
const std::string kFlat = "1 16 0 0 0 1 0 0 0 0 0 0 0 1 ";

// A multi-part file: the main section's lines, then a section s.ldr of its own.
std::string with_section(const std::string& main, const std::string& section) {
  return "0 FILE main.ldr\n" + main + "0 NOFILE\n0 FILE s.ldr\n" + section + "0 NOFILE\n";
}

struct OrientationCase {
  const char* name;
  std::string text;
  std::vector<Orientation> expected;  // per triangle, in order
};

const std::string kCcw = "0 BFC CERTIFY CCW\n";
const std::string kCw = "0 BFC CERTIFY CW\n";

const OrientationCase kCases[] = {
    {"no_statement_no_front", kFace, {0}},
    {"a_part_placed_in_a_model_without_statements", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 4-4disc.dat\n",
     std::vector<Orientation>(16, 1)},
    {"certified_counter_clockwise", kCcw + kFace, {1}},
    {"certify_alone_is_counter_clockwise", "0 BFC CERTIFY\n" + kFace, {1}},
    {"certified_clockwise", kCw + kFace, {-1}},
    {"a_quadrilateral_gives_both_triangles_its_front", kCw + kQuad, {-1, -1}},
    {"winding_changed_within_the_file",
     kCcw + kFace + "0 BFC CW\n" + kFace + "0 BFC CCW\n" + kFace, {1, -1, 1}},
    {"no_clipping_has_no_front_until_clipping_again",
     kCcw + "0 BFC NOCLIP\n" + kFace + "0 BFC CLIP CW\n" + kFace + "0 BFC CCW CLIP\n" + kFace,
     {0, -1, 1}},
    {"nocertify", "0 BFC NOCERTIFY\n" + kFace, {0}},
    {"nocertify_anywhere_takes_the_whole_file", kCcw + kFace + "0 BFC NOCERTIFY\n", {0}},
    {"certify_after_a_line_that_draws_certifies_nothing",
     "2 24 0 0 0 1 1 1\n" + kCcw + kFace, {0}},
    {"comments_and_other_meta_lines_before_certify_are_no_drawing",
     "0 A model\n0 !LDRAW_ORG Part\n0 BFC\n" + kCcw + kFace, {1}},
    {"unknown_words_change_nothing", kCcw + "0 BFC SOMETHING\n" + kFace, {1}},
    {"reference_keeps_the_front",
     with_section(kCcw + kPlaced + "s.ldr\n", kCcw + kFace), {1}},
    {"reference_into_a_clockwise_section",
     with_section(kCcw + kPlaced + "s.ldr\n", kCw + kFace), {-1}},
    {"invertnext_turns_the_reference_over",
     with_section(kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "s.ldr\n" + kPlaced + "s.ldr\n",
                  kCcw + kFace),
     {-1, 1}},
    {"invertnext_across_a_comment",
     with_section(kCcw + "0 BFC INVERTNEXT\n0 a comment\n" + kPlaced + "s.ldr\n", kCcw + kFace),
     {-1}},
    {"invertnext_spent_on_a_face",
     with_section(kCcw + "0 BFC INVERTNEXT\n" + kFace + kPlaced + "s.ldr\n", kCcw + kFace),
     {1, 1}},
    {"invertnext_spent_on_an_edge_line",
     with_section(kCcw + "0 BFC INVERTNEXT\n2 24 0 0 0 1 1 1\n" + kPlaced + "s.ldr\n",
                  kCcw + kFace),
     {1}},
    {"a_mirroring_placement_turns_over",
     with_section(kCcw + kMirrored + "s.ldr\n", kCcw + kFace), {-1}},
    {"invertnext_and_mirroring_undo_each_other",
     with_section(kCcw + "0 BFC INVERTNEXT\n" + kMirrored + "s.ldr\n", kCcw + kFace), {1}},
    {"a_flat_placement_has_no_front",
     with_section(kCcw + kFlat + "s.ldr\n", kCcw + kFace), {0}},
    {"an_uncertified_section_below_a_certified_one",
     with_section(kCcw + kFace + kPlaced + "s.ldr\n", kFace), {1, 0}},
    {"a_certified_section_below_an_uncertified_one",
     with_section(kFace + kPlaced + "s.ldr\n", kCcw + kFace), {0, 0}},
    {"an_assembly_of_placed_parts_needs_no_statement",
     with_section(kPlaced + "s.ldr\n" + kMirrored + "s.ldr\n", kCcw + kFace), {1, -1}},
    {"invertnext_in_an_assembly_that_states_nothing_means_nothing",
     with_section("0 BFC INVERTNEXT\n" + kPlaced + "s.ldr\n", kCcw + kFace), {1}},
    {"an_assembly_below_a_part_that_states_nothing",
     "0 FILE main.ldr\n" + kFace + kPlaced + "a.ldr\n0 NOFILE\n0 FILE a.ldr\n" + kPlaced +
         "b.ldr\n0 NOFILE\n0 FILE b.ldr\n" + kCcw + kFace + "0 NOFILE\n",
     {0, 0}},
    {"each_section_its_own_statements",
     with_section(kCw + kPlaced + "s.ldr\n" + kFace, kCcw + kFace), {1, -1}},
    {"two_levels_of_invertnext",
     "0 FILE main.ldr\n" + kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "a.ldr\n0 NOFILE\n" +
         "0 FILE a.ldr\n" + kCcw + kFace + "0 BFC INVERTNEXT\n" + kPlaced + "b.ldr\n0 NOFILE\n" +
         "0 FILE b.ldr\n" + kCcw + kFace + "0 NOFILE\n",
     {-1, 1}},
};

class Orientations : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientations, AsTheBackFaceRulesGiveThem) {
  const Flattened f = flattened(GetParam().text);
  ASSERT_EQ(f.message, "");
  EXPECT_EQ(f.orientations, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Flatten, Orientations, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A part placed many times is walked once and turned by each reference as a copy of it under
// another name would be: as written, turned over by INVERTNEXT, mirrored, flat (no front), from a
// model not certified (no front); its own faces and those of a section inside it that states no
// windings (no front) or the other winding.
TEST(Flatten, APartPlacedManyTimesIsTurnedAsCopiesOfIt) {
  const std::string part = kCcw + kFace + "0 BFC CW\n" + kQuad + "0 BFC CCW\n" + kPlaced +
                           "inner.ldr\n0 BFC INVERTNEXT\n" + kPlaced + "clockwise.ldr\n" +
                           kPlaced + "plain.ldr\n";
  const std::string sections = "0 FILE inner.ldr\n" + kCcw + kFace + "0 NOFILE\n" +
                               "0 FILE clockwise.ldr\n" + kCw + kFace + "0 NOFILE\n" +
                               "0 FILE plain.ldr\n" + kFace + "0 NOFILE\n";
  const std::string references = kPlaced + "@\n0 BFC INVERTNEXT\n" + kPlaced + "@\n" +
                                 kMirrored + "@\n" + kFlat + "@\n" + kPlaced + "@\n";
  const auto model = [&](bool certified, bool copies) {
    std::string main = certified ? kCcw : "", parts;
    int k = 0;
    for (size_t at = 0, next; (next = references.find('@', at)) != std::string::npos; at = next + 1) {
      const std::string name = copies ? "part" + std::to_string(k++) + ".ldr" : "part.ldr";
      main += references.substr(at, next - at) + name;
      if (copies || k++ == 0) parts += "0 FILE " + name + "\n" + part + "0 NOFILE\n";
    }
    main += references.substr(references.rfind('@') + 1);
    return "0 FILE main.ldr\n" + main + "0 NOFILE\n" + parts + sections;
  };
  for (const bool certified : {true, false}) {
    const Flattened once = flattened(model(certified, false));
    const Flattened copies = flattened(model(certified, true));
    ASSERT_EQ(once.message, "");
    ASSERT_EQ(copies.message, "");
    EXPECT_EQ(once.orientations, copies.orientations) << (certified ? "certified" : "not certified");
    ASSERT_EQ(once.triangles.size(), copies.triangles.size());
    for (size_t i = 0; i < once.triangles.size(); ++i) {
      EXPECT_EQ(once.triangles[i].V0, copies.triangles[i].V0);
      EXPECT_EQ(once.triangles[i].V2, copies.triangles[i].V2);
    }
    // Each of the five placements: six triangles, some front both ways.
    ASSERT_EQ(once.orientations.size(), 5u * 6u);
    if (certified) {
      EXPECT_NE(std::count(once.orientations.begin(), once.orientations.end(), 1), 0);
      EXPECT_NE(std::count(once.orientations.begin(), once.orientations.end(), -1), 0);
    }
  }
}

// The points stay in the order written, whatever the front: the cut and the flattened text do
// not change.
TEST(Flatten, TurningOverKeepsThePointsAsWritten) {
  const Flattened kept = flattened(with_section(kCcw + kPlaced + "s.ldr\n", kCcw + kFace));
  const Flattened over =
      flattened(with_section(kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "s.ldr\n", kCcw + kFace));
  ASSERT_EQ(kept.triangles.size(), 1u);
  ASSERT_EQ(over.triangles.size(), 1u);
  EXPECT_EQ(kept.triangles[0].V1, over.triangles[0].V1);
  EXPECT_EQ(kept.triangles[0].V2, over.triangles[0].V2);
}

// The volume that the faces enclose, each turned to its front (-1: its points taken in reverse):
// the sum of det(p0, p1, p2) / 6. For a closed surface whose fronts all face one way it does not
// change when the surface is moved, and its sign tells which way they face.
double enclosed_volume(const Flattened& f, bool by_front) {
  double volume = 0;
  for (size_t i = 0; i < f.triangles.size(); ++i) {
    const Triangle& t = f.triangles[i];
    const double det = t.V0.x * (t.V1.y * t.V2.z - t.V1.z * t.V2.y) -
                       t.V0.y * (t.V1.x * t.V2.z - t.V1.z * t.V2.x) +
                       t.V0.z * (t.V1.x * t.V2.y - t.V1.y * t.V2.x);
    volume += (by_front && f.orientations[i] < 0 ? -det : det) / 6;
  }
  return volume;
}

// Closed solids made of the library's primitives, as parts are made: the cylinder 4-4cyli.dat
// (radius 1 from y = 0 to 1) closed by the disc 4-4disc.dat (at y = 0, its front up, to -y) at
// the top and the same disc turned over at the bottom, by INVERTNEXT or by a placement that
// mirrors it; and the stud (stud.dat: a cylinder placed mirrored, height -4, radius 6, and a
// disc on top) closed underneath. By the right-hand rule a face's points counter-clockwise seen
// from its front make its normal point to the front, so a solid whose fronts face out encloses
// a positive volume. Placed mirrored its fronts still face out (the mirror turns the order of
// every face's points, and the rule turns the front with it); turned over by INVERTNEXT they
// face in, and the volume is negative.
struct SolidCase {
  const char* name;
  std::string text;
  double volume;  // with the sign of its fronts
};

// The area of the primitives' sixteen-sided polygon of radius 1, from its points as written:
// in each quarter the triangles (0, 0), (c[k], c[4 - k]), (c[k + 1], c[3 - k]).
const double kSixteenGon = [] {
  const double c[5] = {1, 0.9239, 0.7071, 0.3827, 0};
  double area = 0;
  for (int k = 0; k < 4; ++k) area += (c[k] * c[3 - k] - c[k + 1] * c[4 - k]) / 2;
  return 4 * area;
}();

// The tetrahedron (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1), its faces counter-clockwise seen
// from outside, or the other way round.
const std::string kTetrahedron =
    "3 16 0 0 0 0 1 0 1 0 0\n3 16 0 0 0 1 0 0 0 0 1\n3 16 0 0 0 0 0 1 0 1 0\n"
    "3 16 1 0 0 0 1 0 0 0 1\n";
const std::string kTetrahedronReversed =
    "3 16 0 0 0 1 0 0 0 1 0\n3 16 0 0 0 0 0 1 1 0 0\n3 16 0 0 0 0 1 0 0 0 1\n"
    "3 16 1 0 0 0 0 1 0 1 0\n";

const std::string kCylinder = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 4-4cyli.dat\n";
const std::string kTop = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 4-4disc.dat\n";
const std::string kBottomAsWritten = "1 16 0 1 0 1 0 0 0 1 0 0 0 1 4-4disc.dat\n";
const std::string kBottomMirrored = "1 16 0 1 0 1 0 0 0 -1 0 0 0 1 4-4disc.dat\n";

const SolidCase kSolids[] = {
    {"tetrahedron_counter_clockwise", kCcw + kTetrahedron, 1.0 / 6},
    {"tetrahedron_written_clockwise_in_a_clockwise_file", kCw + kTetrahedronReversed, 1.0 / 6},
    {"tetrahedron_counter_clockwise_in_a_clockwise_file", kCw + kTetrahedron, -1.0 / 6},
    {"tetrahedron_below_invertnext",
     with_section(kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "s.ldr\n", kCcw + kTetrahedron),
     -1.0 / 6},
    {"cylinder_closed_by_invertnext",
     kCcw + kCylinder + kTop + "0 BFC INVERTNEXT\n" + kBottomAsWritten, kSixteenGon},
    {"cylinder_closed_by_a_mirrored_disc", kCcw + kCylinder + kTop + kBottomMirrored, kSixteenGon},
    {"the_closed_cylinder_placed_mirrored",
     with_section(kCcw + "1 16 5 -7 9 -1 0 0 0 1 0 0 0 1 s.ldr\n",
                  kCcw + kCylinder + kTop + kBottomMirrored),
     kSixteenGon},
    {"the_closed_cylinder_turned_over",
     with_section(kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "s.ldr\n",
                  kCcw + kCylinder + kTop + kBottomMirrored),
     -kSixteenGon},
    {"the_closed_cylinder_mirrored_and_turned_over",
     with_section(kCcw + "0 BFC INVERTNEXT\n1 16 0 0 0 1 0 0 0 1 0 0 0 -1 s.ldr\n",
                  kCcw + kCylinder + kTop + kBottomMirrored),
     -kSixteenGon},
    {"stud_closed_underneath",
     kCcw + "1 16 0 0 0 1 0 0 0 1 0 0 0 1 stud.dat\n0 BFC INVERTNEXT\n" +
         "1 16 0 0 0 6 0 0 0 1 0 0 0 6 4-4disc.dat\n",
     4 * 36 * kSixteenGon},
};

class Solids : public ::testing::TestWithParam<SolidCase> {};

// Every face has a front; the volume is the solid's with the sign of its fronts, and stays so
// when the solid is moved far away: the surface is closed and its fronts face one way.
TEST_P(Solids, EncloseTheirVolumeWithTheSignOfTheirFronts) {
  const SolidCase& c = GetParam();
  const Flattened here = flattened(c.text);
  ASSERT_EQ(here.message, "");
  for (Orientation o : here.orientations) ASSERT_NE(o, 0);
  const double expected = c.volume;
  EXPECT_NEAR(enclosed_volume(here, true), expected, 1e-9 * std::fabs(expected));
  // The same faces moved: each point shifted, the fronts as they were.
  Flattened moved = here;
  for (Triangle& t : moved.triangles) {
    for (Vec3* p : {&t.V0, &t.V1, &t.V2}) *p = Vec3{p->x + 1000, p->y - 2000, p->z + 3000};
  }
  EXPECT_NEAR(enclosed_volume(moved, true), expected, 1e-6 * std::fabs(expected));
}

INSTANTIATE_TEST_SUITE_P(Flatten, Solids, ::testing::ValuesIn(kSolids),
                         [](const auto& info) { return std::string(info.param.name); });

// A real part certified through every file it uses, placed as it is, mirrored and turned over:
// every face has a front, and mirroring or INVERTNEXT turns every one over.
TEST(Flatten, ARealPartTurnsOverWhole) {
  const Flattened kept = flattened(kCcw + kPlaced + "3001.dat\n");
  const Flattened mirrored = flattened(kCcw + "1 16 0 0 0 -1 0 0 0 1 0 0 0 1 3001.dat\n");
  const Flattened over = flattened(kCcw + "0 BFC INVERTNEXT\n" + kPlaced + "3001.dat\n");
  ASSERT_EQ(kept.message, "");
  ASSERT_EQ(kept.orientations.size(), 700u);
  ASSERT_EQ(mirrored.orientations.size(), 700u);
  ASSERT_EQ(over.orientations.size(), 700u);
  int front = 0;
  for (size_t i = 0; i < kept.orientations.size(); ++i) {
    ASSERT_NE(kept.orientations[i], 0) << "triangle " << i;
    EXPECT_EQ(mirrored.orientations[i], -kept.orientations[i]) << "triangle " << i;
    EXPECT_EQ(over.orientations[i], -kept.orientations[i]) << "triangle " << i;
    front += kept.orientations[i] > 0;
  }
  // Its studs are cylinders placed mirrored (stud.dat): some faces are turned over within it.
  EXPECT_GT(front, 0);
  EXPECT_LT(front, 700);
}

}  // namespace
}  // namespace tricrux
