// Every row of the exactness tables, bit for bit. The tables were made by an independent
// implementation; about half of the pair rows are random crossings whose segment changes in its
// low bits when the compiler fuses or reorders any product and sum, so this also checks the build.
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tricrux {
namespace {

struct Row {
  int line_number;
  std::vector<std::string> fields;
};

std::vector<Row> read_table(const std::string& name) {
  std::ifstream in(std::string(TRICRUX_TEST_DATA) + "/vectors/" + name);
  EXPECT_TRUE(in.good()) << "cannot open " << name;
  std::vector<Row> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    Row row{number, {}};
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.fields.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

double to_double(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

Vec3 vec_at(const Row& row, int first) {
  return Vec3{to_double(row.fields[first]), to_double(row.fields[first + 1]),
              to_double(row.fields[first + 2])};
}

std::uint64_t bits(double value) {
  std::uint64_t b;
  std::memcpy(&b, &value, sizeof b);
  return b;
}

// Same double to the bit (so -0.0 is not 0.0), except that any NaN matches any NaN.
bool same_double(double expected, double actual) {
  if (std::isnan(expected)) return std::isnan(actual);
  return bits(expected) == bits(actual);
}

// A value no path of the test produces, so an output left unwritten is recognised.
const Vec3 kSentinel = {-1234.5, 6789.25, -0.125};
const int kFlagSentinel = 77;

std::string describe(const Vec3& v) {
  char text[160];
  std::snprintf(text, sizeof text, "(%a, %a, %a)", v.x, v.y, v.z);
  return text;
}

TEST(PairTestVectors, EveryRowBitForBit) {
  const std::vector<Row> rows = read_table("pair_test.tsv");
  ASSERT_GT(rows.size(), 2000u);
  for (const Row& row : rows) {
    ASSERT_EQ(row.fields.size(), 26u) << "line " << row.line_number;
    int flag = kFlagSentinel;
    Vec3 seg_p = kSentinel, seg_q = kSentinel;
    const int result = tri_tri_intersect_with_isectline(
        vec_at(row, 0), vec_at(row, 3), vec_at(row, 6), vec_at(row, 9), vec_at(row, 12),
        vec_at(row, 15), flag, seg_p, seg_q);
    SCOPED_TRACE("pair_test.tsv line " + std::to_string(row.line_number));
    EXPECT_EQ(result, std::atoi(row.fields[18].c_str()));
    if (row.fields[19] == "-") {
      EXPECT_EQ(flag, kFlagSentinel) << "coplanar_flag written on a path that must not";
    } else {
      EXPECT_EQ(flag, std::atoi(row.fields[19].c_str()));
    }
    const Vec3* actual[2] = {&seg_p, &seg_q};
    for (int end = 0; end < 2; ++end) {
      const int first = 20 + 3 * end;
      if (row.fields[first] == "-") {
        EXPECT_TRUE(same_double(kSentinel.x, actual[end]->x) &&
                    same_double(kSentinel.y, actual[end]->y) &&
                    same_double(kSentinel.z, actual[end]->z))
            << "segment written on a path that must not: " << describe(*actual[end]);
        continue;
      }
      const Vec3 expected = vec_at(row, first);
      EXPECT_TRUE(same_double(expected.x, actual[end]->x) &&
                  same_double(expected.y, actual[end]->y) &&
                  same_double(expected.z, actual[end]->z))
          << (end == 0 ? "seg_p " : "seg_q ") << describe(*actual[end]) << ", expected "
          << describe(expected);
    }
  }
}

TEST(CoplanarTestVectors, EveryRow) {
  const std::vector<Row> rows = read_table("coplanar_test.tsv");
  ASSERT_GT(rows.size(), 1000u);
  for (const Row& row : rows) {
    ASSERT_EQ(row.fields.size(), 22u) << "line " << row.line_number;
    const int result = coplanar_tri_tri(vec_at(row, 0), vec_at(row, 3), vec_at(row, 6),
                                        vec_at(row, 9), vec_at(row, 12), vec_at(row, 15),
                                        vec_at(row, 18));
    EXPECT_EQ(result, std::atoi(row.fields[21].c_str()))
        << "coplanar_test.tsv line " << row.line_number;
  }
}

}  // namespace
}  // namespace tricrux
