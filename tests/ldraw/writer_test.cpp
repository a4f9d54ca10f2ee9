#include "ldraw/ldraw.h"
#include "tests/support/memory_file.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

OwnedSegments g_owned;
SegmentTable& g_segments = g_owned.table;

// The file written, and in console the lines written as the report gives them.
std::string write(const char* a, const char* b, const char* out_name, std::string* console) {
  FILE* out = scratch_stream();
  int written = -1;
  EXPECT_EQ(console_of([&] { written = write_intersection_file(out, a, b, out_name, g_segments); }),
            "");
  *console = std::to_string(written) + " line(s) written";
  const std::string text = contents_of(out);
  std::fclose(out);
  return text;
}

TEST(Writer, NoSegmentsGivesTheFiveLineFile) {
  g_owned.clear();
  std::string console;
  EXPECT_EQ(write("a.ldr", "b.ldr", "out/cut.ldr", &console),
            "0 Intersection a.ldr b.ldr\n0 Name: out/cut.ldr\n0 Author: Dovrin's Tricrux\n0\n0\n");
  EXPECT_EQ(console, "0 line(s) written");
}

TEST(Writer, PathsAreWrittenAsData) {
  g_owned.clear();
  std::string console;
  const std::string text = write("my model %d.ldr", "100%s b.ldr", "cut %n.ldr", &console);
  EXPECT_EQ(text, "0 Intersection my model %d.ldr 100%s b.ldr\n0 Name: cut %n.ldr\n"
                  "0 Author: Dovrin's Tricrux\n0\n0\n");
}

// A control byte in a name cannot end the header's line: a name that holds a line feed and an
// edge line writes no edge line of its own.
TEST(Writer, ControlBytesInPathsAreEscaped) {
  g_owned.clear();
  std::string console;
  const std::string text =
      write("a\tb.ldr", "c\x7f\x1b.ldr", "n\n2 24 9 9 9 8 8 8\r\n0 x.ldr", &console);
  EXPECT_EQ(text, "0 Intersection a\\x09b.ldr c\\x7F\\x1B.ldr\n"
                  "0 Name: n\\x0A2 24 9 9 9 8 8 8\\x0D\\x0A0 x.ldr\n"
                  "0 Author: Dovrin's Tricrux\n0\n0\n");
  EXPECT_EQ(console, "0 line(s) written");
}

TEST(Writer, NumberFormatAndMergedSegmentsSkipped) {
  g_owned.clear();
  g_segments.count = 4;
  g_segments.segments[0] = {{0, 1, 0}, {4, 1, 0}};
  g_segments.segments[1] = {{9, 9, 9}, {9, 9, 9}};
  g_segments.segments[2] = {{-0.0000004, 1234567.125, 2.5e-7}, {-1e9, 0.1234565, 1.0 / 3}};
  g_segments.segments[3] = {{1e20, -2, 3}, {4, 5, 6}};
  g_segments.direction_class[0] = 1;
  g_segments.direction_class[1] = kMergedAway;
  g_segments.direction_class[2] = 0;
  g_segments.direction_class[3] = 2;
  std::string console;
  const std::string text = write("a", "b", "c", &console);
  EXPECT_EQ(text,
            "0 Intersection a b\n0 Name: c\n0 Author: Dovrin's Tricrux\n0\n"
            "2 24 0.000000 1.000000 0.000000 4.000000 1.000000 0.000000\n"
            "2 24 -0.000000 1234567.125000 0.000000 -1000000000.000000 0.123456 0.333333\n"
            "2 24 100000000000000000000.000000 -2.000000 3.000000 4.000000 5.000000 6.000000\n"
            "0\n");
  EXPECT_EQ(console, "3 line(s) written");
}

std::string formatted(double v) {
  char text[kMaxCoordinateText + 1];
  return std::string(text, format_coordinate(text, text + sizeof text, v));
}

TEST(Writer, NonFiniteValuesKeepTheirSign) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(formatted(inf), "inf");
  EXPECT_EQ(formatted(-inf), "-inf");
  EXPECT_EQ(formatted(nan), "nan");
  EXPECT_EQ(formatted(-nan), "-nan");
  EXPECT_EQ(formatted(0.0 * inf), "-nan");  // the default NaN of x86 arithmetic has its sign set
}

TEST(Writer, CoordinatesAsPrintfWritesThem) {
  // Ties at the seventh decimal that binary fractions hold exactly go to the even digit.
  const struct {
    double v;
    const char* text;
  } named[] = {{0.0078125, "0.007812"}, {0.0234375, "0.023438"}, {-0.0000005, "-0.000000"},
               {2.5, "2.500000"}, {1.7976931348623157e308, nullptr}, {5e-324, "0.000000"},
               {123456789.0000005, "123456789.000001"}, {0.0, "0.000000"}, {-0.0, "-0.000000"}};
  for (const auto& c : named) {
    if (c.text) {
      EXPECT_EQ(formatted(c.v), c.text) << c.v;
    }
  }
  EXPECT_EQ(formatted(1.7976931348623157e308).size(), 309u + 7u);
#if defined(__GLIBC__)
  // Against glibc's printf itself, on values of every size and on random bit patterns.
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    double v;
    if (i % 2) {
      const std::uint64_t bits = random();
      std::memcpy(&v, &bits, sizeof v);
    } else {
      v = static_cast<double>(static_cast<std::int64_t>(random() % 20000000000LL) - 10000000000LL) /
          std::ldexp(1.0, static_cast<int>(random() % 40));
    }
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", v);
    ASSERT_EQ(formatted(v), expected);
  }
  // Either side of the powers of two where the conversion changes its arithmetic.
  for (int power = -80; power <= 80; ++power) {
    const double at = std::ldexp(1.0, power);
    for (double v : {std::nextafter(at, 0.0), at, std::nextafter(at, 2 * at), -at}) {
      char expected[400];
      std::snprintf(expected, sizeof expected, "%f", v);
      ASSERT_EQ(formatted(v), expected) << power;
    }
  }
#else
  GTEST_SKIP() << "glibc's printf, the reference, is not this platform's";
#endif
}

// The face lines write every number as its form writes it alone, though most come again and the
// writer keeps the text of those it met: numbers that repeat, more than its table holds, the
// same value in both forms, zero of either sign and values that are not finite.
TEST(Writer, FaceLinesWriteEachNumberAsItsFormDoes) {
  std::mt19937 random(31);
  std::uniform_int_distribution<int> pick(0, 9999);
  std::vector<double> values;
  for (int k = 0; k < 10000; ++k) values.push_back((k % 7 == 0 ? 1e-3 : 1.0) * (k - 5000) / 7.0);
  values[1] = -0.0, values[2] = 0.0, values[3] = std::numeric_limits<double>::infinity();
  values[4] = -std::numeric_limits<double>::quiet_NaN(), values[5] = 1e300, values[6] = 4.9e-324;
  std::vector<FaceLine> faces;
  std::string expected;
  for (int f = 0; f < 3000; ++f) {
    FaceLine line{"16", f % 5 == 0 ? 4 : 3, {}, f % 3 == 0};
    std::string text = std::string(line.corners == 4 ? "4" : "3") + " 16";
    for (int c = 0; c < line.corners; ++c) {
      double* p[3] = {&line.p[c].x, &line.p[c].y, &line.p[c].z};
      for (double* v : p) {
        *v = values[static_cast<size_t>(f < 20 ? f % 7 : pick(random))];
        char number[kMaxCoordinateText + 1];
        char* const end = line.fixed ? format_coordinate(number, number + sizeof number, *v)
                                     : write_shortest_by_c(number, number + sizeof number, *v);
        text += " " + std::string(number, end);
      }
    }
    faces.push_back(line);
    expected += text + "\n";
  }
  FILE* out = scratch_stream();
  write_face_lines(out, faces.data(), static_cast<int>(faces.size()));
  EXPECT_EQ(contents_of(out), expected);
  std::fclose(out);
}

}  // namespace
}  // namespace tricrux
