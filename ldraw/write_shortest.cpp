// The shortest decimal that reads back as the same double, as std::to_chars writes it, with a
// fast path for the numbers LDraw files are made of: short decimals (10, -4.2426, 0.5) carried
// through integer translations and quarter turns.
//
// Why the fast path gives to_chars' very string. Let N be the nearest integer to |v| * 10^8, the
// product rounded once; with |v| * 10^8 below 2^50 that product is within 2^-3 of the exact one.
// When N / 10^8 (one correctly rounded division of two exact doubles) equals |v|, the decimal
// N * 10^-8 reads back as v, because strtod rounds that same exact value correctly. Doubles near
// v are closer together than 10^-8 is to 1 in N, so no other decimal of 8 or fewer fraction
// digits reads back as v; any that did would be N / 10^t for t trailing zeros of N. So N with its
// trailing zeros taken away, with 8 - t fraction digits, has the fewest significant digits: the
// digits to_chars must print. It then chooses the fixed or the scientific style, whichever is
// shorter, a tie going to fixed. Everything else is handed to library_shortest.
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdint>

namespace tricrux {

namespace {

constexpr double kScale = 1e8;  // eight fraction digits at most on the fast path
constexpr std::uint64_t kScaleInt = 100000000;
constexpr double kTwoTo50 = 1125899906842624.0;
constexpr double kTwoTo52 = 4503599627370496.0;

int count_digits(std::uint64_t n) {
  int d = 1;
  for (; n >= 100; n /= 100) d += 2;
  return n >= 10 ? d + 1 : d;
}

}  // namespace

char* write_shortest(char* at, char* end, double v) {
  const double a = std::fabs(v);
  if (a == 0.0 && end - at >= 2) {  // "0", or "-0" for negative zero
    if (std::signbit(v)) *at++ = '-';
    *at++ = '0';
    return at;
  }
  const double scaled = a * kScale;
  if (a >= 1e-4 && scaled < kTwoTo50 && end - at >= 32) {
    // Adding and taking away 2^52 rounds a value in [0, 2^52) to the nearest integer, ties to
    // even, in the default rounding mode: nearbyint without a call into the C library.
    const double n = (scaled + kTwoTo52) - kTwoTo52;
    if (n / kScale == a) {
      const std::uint64_t whole = static_cast<std::uint64_t>(n);
      const std::uint64_t integer = whole / kScaleInt;
      std::uint64_t fraction = whole % kScaleInt;
      int k = 8;  // fraction digits; the trailing zeros go, four, two, then one at a time
      if (fraction == 0) {
        k = 0;
      } else {
        if (fraction % 10000 == 0) fraction /= 10000, k -= 4;
        if (fraction % 100 == 0) fraction /= 100, k -= 2;
        if (fraction % 10 == 0) fraction /= 10, k -= 1;
      }
      const int integer_digits = count_digits(integer);
      int fixed, significant;
      if (integer != 0) {
        fixed = integer_digits + (k > 0 ? 1 + k : 0);
        significant = integer_digits + k;
        if (k == 0) {
          for (std::uint64_t i = integer; i % 10 == 0; i /= 10) --significant;
        }
      } else {
        fixed = 2 + k;
        significant = count_digits(fraction);
      }
      // Scientific: the significant digits, a point after the first when there are more, and
      // an exponent of two digits (|exponent| < 100 here).
      const int scientific = significant + (significant > 1 ? 1 : 0) + 4;
      if (fixed <= scientific) {
        if (v < 0) *at++ = '-';
        put_digits(at + integer_digits, integer, integer_digits);
        at += integer_digits;
        if (k > 0) {
          *at++ = '.';
          put_digits(at + k, fraction, k);
          at += k;
        }
        return at;
      }
    }
  }
  return library_shortest(at, end, v);
}

}  // namespace tricrux
