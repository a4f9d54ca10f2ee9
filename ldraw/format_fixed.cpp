// C's "%f" for a double, written directly: six decimals, rounded to nearest with ties to even on
// the exact binary value, as glibc's printf rounds; and the digits of an integer, for both of
// this room's writers.
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tricrux {

// A value of 2^64 or more is divided by ten in 32-bit pieces with 64-bit arithmetic: 128-bit
// division would be a call into the compiler's runtime library.
char* put_digits(char* end, unsigned __int128 n, int width) {
  while (n >> 64 != 0) {
    std::uint64_t remainder = 0;
    unsigned __int128 quotient = 0;
    for (int piece = 3; piece >= 0; --piece) {
      remainder = (remainder << 32) | static_cast<std::uint32_t>(n >> (32 * piece));
      quotient |= static_cast<unsigned __int128>(remainder / 10) << (32 * piece);
      remainder %= 10;
    }
    *--end = static_cast<char>('0' + remainder);
    n = quotient;
    --width;
  }
  return put_digits(end, static_cast<std::uint64_t>(n), width);
}

namespace {

// Writes millionths / 10^6 with six decimals at `at`, the whole part's digits first, and returns
// the end; for a value below 2^64, which has at most 14 digits before the point.
char* put_fixed(char* at, std::uint64_t millionths) {
  std::uint64_t whole = millionths / 1000000;
  const std::uint64_t fraction = millionths % 1000000;
  char* point;
  if (whole < 10) {  // most coordinates of a part have one or two digits before the point
    *at = static_cast<char>('0' + whole);
    point = at + 1;
  } else if (whole < 100) {
    std::memcpy(at, kDigitPairs.text + 2 * whole, 2);
    point = at + 2;
  } else {
    int digits = 1;
    for (std::uint64_t power = 10; whole >= power; power *= 10) ++digits;
    point = at + digits;
    put_digits(point, whole, digits);
  }
  *point = '.';
  const unsigned high = static_cast<unsigned>(fraction / 10000);
  const unsigned rest = static_cast<unsigned>(fraction % 10000);
  std::memcpy(point + 1, kDigitPairs.text + 2 * high, 2);
  std::memcpy(point + 3, kDigitPairs.text + 2 * (rest / 100), 2);
  std::memcpy(point + 5, kDigitPairs.text + 2 * (rest % 100), 2);
  return point + 7;
}

// format_coordinate for the values its short path leaves: the non-finite ones, and those below
// 2^-11 or from 2^44 on. Kept out of line, so that the short path saves no registers for it.
[[gnu::noinline]] char* format_rare_coordinate(char* at, char* end, double v) {
  // Non-finite values are spelt as glibc's printf spells them, sign included, on every
  // platform: another C library may drop the sign of a NaN.
  if (!std::isfinite(v)) {
    const char* text = std::isnan(v) ? (std::signbit(v) ? "-nan" : "nan")
                                     : (std::signbit(v) ? "-inf" : "inf");
    const size_t length = std::strlen(text);
    std::memcpy(at, text, length);
    return at + length;
  }
  // v = m * 2^e exactly. Below 2^64 the value in millionths, m * 10^6 / 2^-e, fits 128 bits
  // and is rounded here to the nearest integer, ties to even: the exact binary value rounded to
  // six decimals, which is what "%f" prints in the default rounding mode.
  const double magnitude = std::fabs(v);
  if (magnitude < 18446744073709551616.0) {
    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // magnitude = m / 2^shift; subnormals have no hidden bit and the exponent of the smallest
    // normal.
    const std::uint64_t m = biased == 0 ? mantissa : mantissa | (std::uint64_t{1} << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    unsigned __int128 millionths = 0;
    if (shift <= 0) {
      millionths = (static_cast<unsigned __int128>(m) << -shift) * 1000000u;
    } else if (shift < 120) {
      const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * 1000000u;
      millionths = scaled >> shift;
      const unsigned __int128 rest = scaled - (millionths << shift);
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
      if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    }  // else below 2^-66: nothing shows in six decimals
    char digits[48];
    char* const digits_end = digits + sizeof digits;
    const char* first = put_digits(digits_end, millionths, 7);  // "0" before the point at least
    if (std::signbit(v)) *at++ = '-';
    const size_t whole = static_cast<size_t>(digits_end - first) - 6;
    std::memcpy(at, first, whole);
    at += whole;
    *at++ = '.';
    std::memcpy(at, digits_end - 6, 6);
    return at + 6;
  }
  return at + std::snprintf(at, static_cast<size_t>(end - at), "%f", v);
}

}  // namespace

char* format_coordinate(char* at, char* end, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7ff;
  const bool negative = bits >> 63 != 0;
  if (biased >= 1012 && biased <= 1066) {
    // The usual coordinate, 2^-11 <= |v| < 2^44, is m / 2^shift with 9 <= shift < 64: m * 10^6
    // < 2^73 and its millionths < 2^64, so the shift and the rounding (to nearest, ties to even,
    // on the exact binary value, as "%f" rounds) need only the product's two 64-bit halves.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(m) * 1000000u;
    const std::uint64_t low = static_cast<std::uint64_t>(scaled);
    const std::uint64_t high = static_cast<std::uint64_t>(scaled >> 64);
    std::uint64_t millionths = (high << (64 - shift)) | (low >> shift);
    const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (millionths & 1) != 0)) ++millionths;
    if (negative) *at++ = '-';
    return put_fixed(at, millionths);
  }
  if (bits << 1 == 0) {  // zero, either sign
    if (negative) *at++ = '-';
    return put_fixed(at, 0);
  }
  return format_rare_coordinate(at, end, v);
}

}  // namespace tricrux
