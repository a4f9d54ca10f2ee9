// The shortest writer must print exactly what std::to_chars prints, on every kind of double; the
// C forms of both conversions must give what the C++ library gives; and the flattener's token rule.
#include "ldraw/ldraw.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

std::string reference(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string ours(double v) {
  char text[64];
  return std::string(text, write_shortest(text, text + sizeof text, v));
}

TEST(WriteShortest, NamedValues) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, 1.0, -1.0, 10.0, 100.0, 1e6, 1234567.0, 0.1, 0.5, -0.25, 3.827,
                   9.2388, 0.0001, 0.001, 0.00001, 1e-5, 0.00012, 1e14, 99999999999999.9,
                   999999999999999.0, 1e15, 4503599627370496.0, 4503599627370497.0, 1.0 / 3.0,
                   2.0 / 3.0, 0.1 + 0.2, 1e-300, 5e-324, 1.7976931348623157e308, inf, -inf,
                   24.0, -4.2426, 123456.78901234, 0.30000000000000004, 1e7, 1e8, 12e7,
                   // seventeen digits from the fourth place on: 20 and 21 places after the point
                   0.00012345678901234567, -0.00098765432109876543, 0.00010000000000000002}) {
    EXPECT_EQ(ours(v), reference(v)) << reference(v);
  }
}

// Where a decimal of more digits than the fewest passes 2^64 (a * 10^k, as the search for the
// fewest digits tries k): numbers next to j * 2^64 / 10^k for the k the search starts from.
TEST(WriteShortest, SameAsToCharsWhereMoreDigitsPass64Bits) {
  EXPECT_EQ(ours(8358680908399641.0), "8358680908399641");
  for (const double ten_to_k : {1e10, 1e5, 1e13}) {
    for (int j = 1; j <= 4000; ++j) {
      const double near = std::round(j * 18446744073709551616.0 / ten_to_k);
      if (!(near >= 1e4 && near < 9007199254740992.0)) continue;
      for (const double v : {near, std::nextafter(near, 0.0), std::nextafter(near, 1e300)}) {
        ASSERT_EQ(ours(v), reference(v)) << "j " << j << " at 10^-k " << ten_to_k;
      }
    }
  }
}

TEST(WriteShortest, SameAsToCharsOnMillionsOfValues) {
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> scale(0, 10), kind(0, 7);
  std::uniform_int_distribution<int> four_decimals(-200000, 200000), exponent(-14, 52);
  std::uniform_int_distribution<std::int64_t> integer(-2000000000LL, 2000000000LL);
  std::uniform_real_distribution<double> angle(0, 6.283185307179586);
  int mismatches = 0;
  for (int i = 0; i < 3000000 && mismatches < 10; ++i) {
    double v;
    const double decimal = static_cast<double>(integer(random)) / std::pow(10.0, scale(random));
    switch (kind(random)) {
      case 0: v = decimal; break;                                       // a short decimal
      case 1: v = decimal + static_cast<double>(integer(random) % 1000); break;  // moved
      case 2: v = (0.6 * decimal + 0.8 * decimal * 0.5) + 20.0; break;   // turned, rounding
      case 3: v = decimal * std::cos(angle(random)); break;              // an arbitrary turn
      case 4: {  // products and sums of four-decimal numbers, as placed faces are made of
        const double a = four_decimals(random) / 1e4, b = four_decimals(random) / 1e4;
        const double c = four_decimals(random) / 1e4;
        v = a * b + c * (a - b);
        break;
      }
      case 5: {  // any significand, from 1e-4 to 2^53, where the exact step works
        const std::uint64_t bits = (random() & ((std::uint64_t{1} << 52) - 1)) |
                                   (static_cast<std::uint64_t>(1023 + exponent(random)) << 52);
        std::memcpy(&v, &bits, sizeof v);
        break;
      }
      case 6: {  // a power of two, or next to one (the interval below is half as wide)
        v = std::ldexp(1.0, exponent(random));
        v = random() % 3 == 0 ? std::nextafter(v, 0.0) : random() % 2 ? std::nextafter(v, 1e300) : v;
        break;
      }
      default: {                                                         // any bit pattern
        const std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) v = decimal;
      }
    }
    if (ours(v) != reference(v)) {
      ++mismatches;
      ADD_FAILURE() << "ours " << ours(v) << " to_chars " << reference(v);
    }
  }
}

// Where the C++ library lacks floating-point <charconv>, the number writer and the flattener's
// reader run on C's printf and strtod instead; they must give to_chars' and from_chars' results.
// That holds on a C library that converts correctly rounded (glibc's, and Emscripten's, where
// this form is used), not on MinGW's, which rounds some conversions otherwise.
#if defined(_WIN32)
#define SKIP_WITHOUT_EXACT_C_CONVERSIONS() \
  GTEST_SKIP() << "MinGW's printf and strtod do not round every conversion correctly"
#else
#define SKIP_WITHOUT_EXACT_C_CONVERSIONS() static_cast<void>(0)
#endif
std::string by_printf(double v) {
  char text[64];
  return std::string(text, shortest_by_printf(text, text + sizeof text, v));
}

TEST(NumbersByC, ShortestFormAsToChars) {
  SKIP_WITHOUT_EXACT_C_CONVERSIONS();
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {0.0, -0.0, 1.0, 0.1, 1e22, 1e23, 9.999999999999999e22, 5e-324,
                                2.2250738585072014e-308, 1.7976931348623157e308, 123456.0,
                                1234567890123456789.0, 1e15, 1e16, 1e17, 0.001, 1e-4, 1e-5,
                                99.5, 0.30000000000000004, inf, -inf, nan, -nan};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));  // bounds uneven
  for (double p = 1; p < 1e300; p *= 10) values.insert(values.end(), {p, p * 9.5, -p / 3});
  std::mt19937_64 random(1812);
  // Products and sums of the library's four-decimal numbers, as placed faces are made of.
  for (int i = 0; i < 20000; ++i) {
    const double a = static_cast<double>(random() % 200001) / 1e4 - 10, b = static_cast<double>(random() % 200001) / 1e4 - 10;
    values.insert(values.end(), {a * b, a * b + a, (a * b + b * a) * 2.5});
  }
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
    values.push_back(static_cast<double>(static_cast<std::int64_t>(bits) >> (bits % 50)) /
                     std::pow(10.0, static_cast<double>(bits % 23)));
  }
  int mismatches = 0;
  for (double v : values) {
    if (std::isnan(v)) {  // to_chars' NaN spelling follows the sign bit
      EXPECT_EQ(by_printf(v), std::signbit(v) ? "-nan" : "nan");
      continue;
    }
    if (by_printf(v) != reference(v) && ++mismatches <= 10) {
      ADD_FAILURE() << "printf form " << by_printf(v) << " to_chars " << reference(v);
    }
  }
  EXPECT_EQ(mismatches, 0);
  char small[4];
  EXPECT_EQ(shortest_by_printf(small, small + sizeof small, 0.125), small + sizeof small);
}

// decimal_by_strtod against std::from_chars: the same double wherever from_chars reads the whole
// text in range, and glibc's results past the range (infinity or zero, with the sign).
void expect_reads_as_from_chars(const char* text, const char* last) {
  double expected = -7, got = -7;
  const auto result = std::from_chars(text, last, expected);
  const bool whole = result.ptr == last && (result.ec == std::errc() ||
                                            result.ec == std::errc::result_out_of_range);
  ASSERT_EQ(decimal_by_strtod(text, last, got), whole) << text;
  if (!whole) return;
  if (result.ec == std::errc()) {
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  } else {
    ASSERT_TRUE(std::isinf(got) || got == 0.0) << text;
    ASSERT_EQ(std::signbit(got), text[0] == '-') << text;
  }
}

TEST(NumbersByC, ReadingAsFromChars) {
  SKIP_WITHOUT_EXACT_C_CONVERSIONS();
  for (const char* text : {"1", "-2.5", "1e5", ".5", "5.", "1e-310", "0e-999", "", "1e400",
                           "-1e400", "1e-400", "-1e-400", "1x", " 1", "--1", "1e", "e5",
                           "0.1000000000000000055511151231257827021181583404541015625"}) {
    ASSERT_NO_FATAL_FAILURE(expect_reads_as_from_chars(text, text + std::strlen(text)));
  }
  std::mt19937_64 random(42);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%.*g", static_cast<int>(bits % 17) + 1, v);
    ASSERT_NO_FATAL_FAILURE(expect_reads_as_from_chars(text, text + n));
  }
}

// The flattener's number: one whole token, finite, not a nonzero decimal that underflows, a
// leading '+' taken, other forms (hexadecimal) as the C library reads them.
TEST(NumberToken, TheFlattenersRules) {
  struct Case {
    const char* text;
    bool read;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1},           {"+1", true, 1},          {"-0.25", true, -0.25},
      {"1e-310", true, 1e-310}, {"0e-999", true, 0},      {"0x1p3", true, 8},
      {"+-1", false, 0},        {"++1", false, 0},        {"1e400", false, 0},
      {"-1e400", false, 0},     {"1e-400", false, 0},     {"inf", false, 0},
      {"nan", false, 0},        {"1x", false, 0},         {"", false, 0},
      {"0x1p99999", false, 0},
      {"12345678901234567890123", true, 12345678901234567890123.0},
  };
  for (const Case& c : cases) {
    double v = -7;
    EXPECT_EQ(read_number_token(c.text, c.text + std::strlen(c.text), v), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace tricrux
