// The number writer must print exactly what std::to_chars prints, on every kind of double.
#include "flatten/flatten.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tricrux {
namespace {

// Without a format or precision, to_chars gives the shortest text that reads back as the same
// double. It writes no terminating zero, so the string is cut at the returned end; 64 characters
// are ample, as the longest such text, like -1.7976931348623157e+308, has 24.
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
  // Comparing text rather than values keeps 0.0 and -0.0 apart: they are equal as doubles but
  // print as 0 and -0.
  for (double v : {0.0, -0.0, 1.0, -1.0, 10.0, 100.0, 1e6, 1234567.0, 0.1, 0.5, -0.25, 3.827,
                   9.2388, 0.0001, 0.001, 0.00001, 1e-5, 0.00012, 1e14, 99999999999999.9,
                   999999999999999.0, 1e15, 4503599627370496.0, 4503599627370497.0, 1.0 / 3.0,
                   2.0 / 3.0, 0.1 + 0.2, 1e-300, 5e-324, 1.7976931348623157e308, inf, -inf,
                   24.0, -4.2426, 123456.78901234, 0.30000000000000004, 1e7, 1e8, 12e7}) {
    EXPECT_EQ(ours(v), reference(v)) << reference(v);
  }
}

TEST(WriteShortest, SameAsToCharsOnMillionsOfValues) {
  // The fixed seed repeats the same draws on each run with the same standard library, so a
  // mismatch can be reproduced.
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> scale(0, 10), kind(0, 4);
  std::uniform_int_distribution<std::int64_t> integer(-2000000000LL, 2000000000LL);
  std::uniform_real_distribution<double> angle(0, 6.283185307179586);
  int mismatches = 0;
  // Ten mismatches end the loop, so a broken writer does not flood the log.
  for (int i = 0; i < 3000000 && mismatches < 10; ++i) {
    double v;
    // An integer of 3827 with a scale of 3 gives 3.827. It is drawn for every kind, since the last
    // one falls back on it.
    const double decimal = static_cast<double>(integer(random)) / std::pow(10.0, scale(random));
    switch (kind(random)) {
      case 0: v = decimal; break;                                       // a short decimal
      case 1: v = decimal + static_cast<double>(integer(random) % 1000); break;  // moved
      case 2: v = (0.6 * decimal + 0.8 * decimal * 0.5) + 20.0; break;   // turned, rounding
      case 3: v = decimal * std::cos(angle(random)); break;              // an arbitrary turn
      default: {                                                         // any bit pattern
        const std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        // Infinities and subnormals stay in; only NaN gives way to the decimal.
        if (std::isnan(v)) v = decimal;
      }
    }
    if (ours(v) != reference(v)) {
      ++mismatches;
      ADD_FAILURE() << "ours " << ours(v) << " to_chars " << reference(v);
    }
  }
}

}  // namespace
}  // namespace tricrux
