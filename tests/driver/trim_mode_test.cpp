// tricrux --trim end to end, on two boxes written as LDraw quadrilaterals where the answer is
// known: the file's layout and comment lines, the faces the cut leaves whole as flattening writes
// them, the cut's very lines, the areas kept of each class, and the report's lines.
#include "tests/support/files.h"
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tricrux {
namespace {

// A box as six type 4 lines, each counter-clockwise seen from outside, in a certified file.
std::string box_model(double x0, double y0, double z0, double x1, double y1, double z1) {
  const auto corner = [&](int i) {
    char text[96];
    std::snprintf(text, sizeof text, " %g %g %g", i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    return std::string(text);
  };
  const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::string text = "0 A box\n0 BFC CERTIFY CCW\n";
  for (const auto& s : sides) text += "4 16" + corner(s[0]) + corner(s[1]) + corner(s[2]) + corner(s[3]) + "\n";
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The points of a type 3 or 4 line, and its type.
int points_of(const std::string& line, double (&p)[4][3]) {
  std::istringstream in(line);
  int type;
  std::string colour;
  in >> type >> colour;
  for (int c = 0; c < type; ++c) in >> p[c][0] >> p[c][1] >> p[c][2];
  return type;
}

// The area of a type 3 or 4 line's face.
double face_area(const std::string& line) {
  double p[4][3];
  const int type = points_of(line, p);
  const auto triangle = [&](int a, int b, int c) {
    const double u[3] = {p[b][0] - p[a][0], p[b][1] - p[a][1], p[b][2] - p[a][2]};
    const double v[3] = {p[c][0] - p[a][0], p[c][1] - p[a][1], p[c][2] - p[a][2]};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
  };
  return type == 3 ? triangle(0, 1, 2) : triangle(0, 1, 2) + triangle(0, 2, 3);
}

// The faces of each class of a trimmed file: the lines after each comment line up to the next.
struct Classes {
  std::vector<std::string> comments;
  std::vector<std::vector<std::string>> faces;
  std::vector<std::string> cut;
};

Classes classes_of(const std::string& text) {
  Classes c;
  bool in_cut = false;
  for (const std::string& line : lines_of(text)) {
    if (line.rfind("0 // ", 0) == 0) {
      in_cut = line == "0 // the cut";
      if (!in_cut) {
        c.comments.push_back(line);
        c.faces.emplace_back();
      }
    } else if (line.rfind("2 ", 0) == 0) {
      EXPECT_TRUE(in_cut) << line;
      c.cut.push_back(line);
    } else if (line.rfind("3 ", 0) == 0 || line.rfind("4 ", 0) == 0) {
      EXPECT_FALSE(c.faces.empty() || in_cut) << line;
      if (!c.faces.empty()) c.faces.back().push_back(line);
    }
  }
  return c;
}

double area_of(const std::vector<std::string>& faces) {
  double a = 0;
  for (const std::string& f : faces) a += face_area(f);
  return a;
}

class TrimMode : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_folder();
    // A is 10 on a side; B, 10 x 10 x 10 too, overlaps it by 5 x 6 x 7 at a corner.
    write_file(dir + "/a.ldr", box_model(0, 0, 0, 10, 10, 10));
    write_file(dir + "/b.ldr", box_model(5, 4, 3, 15, 14, 13));
  }
  void TearDown() override { fs_remove(dir); }
  static void fs_remove(const std::string& d) { std::filesystem::remove_all(d); }
  std::string dir;
  // Each box's surface is 600; the part of each inside the other, three rectangles: for A, the
  // faces of B inside... A's faces x = 10, y = 10, z = 10 within B: 6 x 7 + 5 x 7 + 5 x 6.
  static constexpr double kInsideA = 6 * 7 + 5 * 7 + 5 * 6;
  static constexpr double kInsideB = 5 * 6 + 6 * 7 + 5 * 7;  // B's x = 5, y = 4, z = 3 within A
};

TEST_F(TrimMode, TheTwoJoined) {
  const RunResult r = run_tricrux({"--trim", "a.ldr", "b.ldr", "out.ldr"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  // The report's usual lines, then the trim's.
  const std::vector<std::string> console = lines_of(r.out);
  ASSERT_GE(console.size(), 3u);
  EXPECT_EQ(console[console.size() - 3], "Trimming");
  EXPECT_EQ(console[console.size() - 2].substr(0, 20), "3 face(s) of file 1 ");
  EXPECT_NE(console[console.size() - 1].find(" of file 2 split into "), std::string::npos);
  const std::string out = read_file(dir + "/out.ldr");
  const std::vector<std::string> lines = lines_of(out);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "0 Trimmed a.ldr b.ldr");
  EXPECT_EQ(lines[1], "0 Name: out.ldr");
  EXPECT_EQ(lines.back(), "0");
  const Classes c = classes_of(out);
  EXPECT_EQ(c.comments, (std::vector<std::string>{"0 // model 1 outside the other", "0 // model 2 outside the other"}));
  // The surface of the union: each box less what lies inside the other.
  EXPECT_NEAR(area_of(c.faces[0]), 600 - kInsideA, 1e-9);
  EXPECT_NEAR(area_of(c.faces[1]), 600 - kInsideB, 1e-9);
  // The faces the cut does not cross, as they were written: three of each box's six.
  int whole = 0;
  for (const std::string& f : c.faces[0]) whole += f.rfind("4 16 ", 0) == 0;
  EXPECT_EQ(whole, 3);
  EXPECT_NE(out.find("\n4 16 0 0 0 0 10 0 10 10 0 10 0 0\n"), std::string::npos);
  // The pieces' numbers with six decimals, as the cut's lines are written.
  for (const std::string& f : c.faces[0]) {
    if (f.rfind("3 ", 0) != 0) continue;
    std::istringstream in(f.substr(5));
    for (std::string number; in >> number;) {
      const size_t point = number.find('.');
      EXPECT_TRUE(point != std::string::npos && number.size() - point == 7) << f;
    }
  }
  // The cut's very lines: those of the same cut without the trim.
  const RunResult plain = run_tricrux({"--flatten", "a.ldr", "b.ldr", "cut.ldr"}, dir);
  ASSERT_EQ(plain.status, 0);
  std::vector<std::string> cut_lines;
  for (const std::string& line : lines_of(read_file(dir + "/cut.ldr"))) {
    if (line.rfind("2 24 ", 0) == 0) cut_lines.push_back(line);
  }
  EXPECT_EQ(c.cut, cut_lines);
  EXPECT_FALSE(c.cut.empty());
}

TEST_F(TrimMode, KeepingEachClass) {
  const RunResult r = run_tricrux({"--trim", "--keep", "1:all", "--keep", "2:inside", "a.ldr", "b.ldr", "out.ldr"}, dir);
  ASSERT_EQ(r.status, 0) << r.out;
  const Classes c = classes_of(read_file(dir + "/out.ldr"));
  EXPECT_EQ(c.comments, (std::vector<std::string>{"0 // model 1 outside the other",
                                                  "0 // model 1 inside the other, turned over",
                                                  "0 // model 2 inside the other, turned over"}));
  EXPECT_NEAR(area_of(c.faces[0]), 600 - kInsideA, 1e-9);
  EXPECT_NEAR(area_of(c.faces[1]), kInsideA, 1e-9);
  EXPECT_NEAR(area_of(c.faces[2]), kInsideB, 1e-9);
}

// The normal's z of a type 3 or 4 line's face (by its first three points).
double normal_z(const std::string& line) {
  double p[4][3];
  points_of(line, p);
  return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
}

// Faces in one plane: which model keeps its pieces on the other's faces, under which comment,
// for each choice of classes; each class's area.
struct OnCase {
  const char* name;
  const char* b;  // box B's corners (A is 0 0 0 to 10 10 10)
  std::vector<std::string> keep;
  std::vector<std::pair<std::string, double>> classes;  // comment line and area, in order
};

const std::string kOut1 = "0 // model 1 outside the other", kOut2 = "0 // model 2 outside the other";
const std::string kIn1 = "0 // model 1 inside the other, turned over", kIn2 = "0 // model 2 inside the other, turned over";

TEST_F(TrimMode, PiecesOnTheOthersFaces) {
  // B touches A's side x = 10 over 6 x 6 (the two facing each other), or lies in A with its top
  // flush with A's (facing the same way) over 6 x 6; B's surface is 312 or 192.
  const char* touching = "10 2 3 20 8 9";
  const char* flush = "2 3 5 8 9 10";
  const std::string facing1 = "0 // model 1 on the other, facing it", facing2 = "0 // model 2 on the other, facing it";
  const std::string same1 = "0 // model 1 on the other, facing the same way", same2 = "0 // model 2 on the other, facing the same way";
  const OnCase cases[] = {
      // Joined: where they touch, neither (it lies within the two); a shared top once, A's.
      {"touching, joined", touching, {}, {{kOut1, 564}, {kOut2, 276}}},
      {"flush, joined", flush, {}, {{kOut1, 564}, {same1, 36}, {kOut2, 0}}},
      // A less B: where they touch A keeps its side; a shared top goes with B.
      {"touching, A less B", touching, {"--keep", "2:inside"}, {{kOut1, 564}, {facing1, 36}, {kIn2, 0}}},
      {"flush, A less B", flush, {"--keep", "2:inside"}, {{kOut1, 564}, {kIn2, 156}}},
      // Both inside: the shared top once, A's, turned over as the rest.
      {"flush, both inside", flush, {"--keep", "1:inside", "--keep", "2:inside"}, {{kIn1, 0}, {same1, 36}, {kIn2, 156}}},
      // All: every piece under its own comment.
      {"touching, all", touching, {"--keep", "1:all", "--keep", "2:all"},
       {{kOut1, 564}, {kIn1, 0}, {facing1, 36}, {kOut2, 276}, {kIn2, 0}, {facing2, 36}}},
      {"flush, all", flush, {"--keep", "1:all", "--keep", "2:all"},
       {{kOut1, 564}, {kIn1, 0}, {same1, 36}, {kOut2, 0}, {kIn2, 156}, {same2, 36}}},
  };
  for (const OnCase& c : cases) {
    SCOPED_TRACE(c.name);
    double b[6];
    std::istringstream in(c.b);
    for (double& v : b) in >> v;
    write_file(dir + "/b.ldr", box_model(b[0], b[1], b[2], b[3], b[4], b[5]));
    std::vector<std::string> args = {"--trim"};
    args.insert(args.end(), c.keep.begin(), c.keep.end());
    args.insert(args.end(), {"a.ldr", "b.ldr", "out.ldr"});
    const RunResult r = run_tricrux(args, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    const Classes got = classes_of(read_file(dir + "/out.ldr"));
    std::vector<std::string> comments;
    for (const auto& k : c.classes) comments.push_back(k.first);
    ASSERT_EQ(got.comments, comments);
    for (size_t k = 0; k < c.classes.size(); ++k) {
      EXPECT_NEAR(area_of(got.faces[k]), c.classes[k].second, 1e-9) << c.classes[k].first;
      // The flush top faces up (+z) as written, down where its model keeps only inside.
      if (c.classes[k].first == same1 || c.classes[k].first == same2) {
        const bool over = c.keep.size() == 4 && c.keep[1] == "1:inside";
        for (const std::string& f : got.faces[k]) EXPECT_EQ(normal_z(f) > 0, !over) << f;
      }
    }
  }
}

// The same run twice gives the same bytes.
TEST_F(TrimMode, TheSameBytesEachRun) {
  ASSERT_EQ(run_tricrux({"--trim", "a.ldr", "b.ldr", "one.ldr"}, dir).status, 0);
  ASSERT_EQ(run_tricrux({"--trim", "a.ldr", "b.ldr", "two.ldr"}, dir).status, 0);
  const std::string one = read_file(dir + "/one.ldr"), two = read_file(dir + "/two.ldr");
  EXPECT_EQ(one.substr(one.find('\n', one.find('\n') + 1)), two.substr(two.find('\n', two.find('\n') + 1)));
}

}  // namespace
}  // namespace tricrux
