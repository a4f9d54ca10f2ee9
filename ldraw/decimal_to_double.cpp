// The correctly rounded double of a decimal mantissa and exponent, by exact integer arithmetic,
// for the numbers a flattened model writes (17 digits, a point well inside them, or a small
// value such as 0.00014797999999860423): the conversion that a C library does with big numbers,
// in a few 128-bit operations.
//
// Why it is exact. v = M * 10^E = M * 5^E * 2^E, and the power of two only scales. For E >= 0
// the product M * 5^E is an integer below 2^128 and is rounded to 53 bits directly. For E < 0,
// v = M * 2^s / 5^-E / 2^(s - E): with M * 2^s just below 2^127 and 5^-E below 2^63, the
// integer quotient Q has 64 bits or more, so its top 53 bits, the next bit and whether anything
// below it (the rest of Q, or a remainder) is not zero decide the rounding to nearest, ties to
// even, exactly as the exact quotient would. Every result lies between 1e-27 and 2^64 * 10^27,
// far inside the normal range, so the scaling by a power of two is exact.
//
// Most of those numbers (E < 0) are first tried by one 64 x 128-bit product with a reciprocal,
// which decides the rounding unless the value lies within a hair of a tie (see
// quotient_by_reciprocal); only those few take the division.
#include "ldraw/ldraw.h"

#include <cstdint>
#include <cstring>

namespace tricrux {

namespace {

using u128 = unsigned __int128;

// 5^0 .. 5^27, the last below 2^63.
constexpr std::uint64_t kPowersOfFive[28] = {
    1ULL, 5ULL, 25ULL, 125ULL, 625ULL, 3125ULL, 15625ULL, 78125ULL, 390625ULL, 1953125ULL,
    9765625ULL, 48828125ULL, 244140625ULL, 1220703125ULL, 6103515625ULL, 30517578125ULL,
    152587890625ULL, 762939453125ULL, 3814697265625ULL, 19073486328125ULL, 95367431640625ULL,
    476837158203125ULL, 2384185791015625ULL, 11920928955078125ULL, 59604644775390625ULL,
    298023223876953125ULL, 1490116119384765625ULL, 7450580596923828125ULL};
constexpr bool each_five_times_the_last() {
  for (int k = 1; k < 28; ++k) {
    if (kPowersOfFive[k] != kPowersOfFive[k - 1] * 5) return false;
  }
  return kPowersOfFive[0] == 1 && kPowersOfFive[27] < (1ULL << 63);
}
static_assert(each_five_times_the_last(), "the table holds 5^0 .. 5^27, all below 2^63");

int bit_length(u128 n) {
  const std::uint64_t high = static_cast<std::uint64_t>(n >> 64);
  if (high != 0) return 128 - __builtin_clzll(high);
  const std::uint64_t low = static_cast<std::uint64_t>(n);
  return low != 0 ? 64 - __builtin_clzll(low) : 0;
}

// floor(2^128 / 5^k) for k = 1 .. 27 (5^k is odd, so that is floor((2^128 - 1) / 5^k)), formed by
// the compiler.
struct Reciprocals {
  u128 of[28];
  constexpr Reciprocals() : of() {
    for (int k = 1; k < 28; ++k) of[k] = ~u128{0} / kPowersOfFive[k];
  }
};
constexpr Reciprocals kReciprocals;

// R_k = floor(2^(127 + b) / 5^k) for k = 1 .. 27, b being the bit length of 5^k: 5^k lies in
// [2^(b-1), 2^b), so R_k lies in [2^127, 2^128). Formed by the compiler, by long division.
struct ScaledReciprocals {
  u128 of[28];
  int five_bits[28];  // b
  constexpr ScaledReciprocals() : of(), five_bits() {
    for (int k = 1; k < 28; ++k) {
      const std::uint64_t divisor = kPowersOfFive[k];
      int b = 0;
      while (b < 64 && (divisor >> b) != 0) ++b;
      five_bits[k] = b;
      u128 quotient = 0, rest = 1;  // the dividend's leading 1, then 127 + b zeros
      for (int i = 0; i < 127 + b; ++i) {
        rest <<= 1;
        quotient <<= 1;
        if (rest >= divisor) rest -= divisor, quotient |= 1;
      }
      of[k] = quotient;
    }
  }
};
constexpr ScaledReciprocals kScaled;
constexpr bool scaled_reciprocals_normalized() {
  for (int k = 1; k < 28; ++k) {
    if (kScaled.of[k] >> 127 != 1) return false;
  }
  return true;
}
static_assert(scaled_reciprocals_normalized(), "every R_k has its top bit set");
// No R_k has its 65 low bits all 0, so no product w * R_k (w < 2^64) has its 128 low bits 0.
constexpr bool scaled_reciprocals_end_early() {
  for (int k = 1; k < 28; ++k) {
    if ((kScaled.of[k] & ((u128{1} << 65) - 1)) == 0) return false;
  }
  return true;
}
static_assert(scaled_reciprocals_end_early(), "a product's low part is never 0");

// The high 128 bits of the 256-bit product a * b, from four 64 x 64-bit products.
u128 high_half(u128 a, u128 b) {
  const u128 a0 = static_cast<std::uint64_t>(a), a1 = a >> 64;
  const u128 b0 = static_cast<std::uint64_t>(b), b1 = b >> 64;
  const u128 low = a0 * b0, cross_1 = a1 * b0, cross_2 = a0 * b1;
  const u128 middle = (low >> 64) + static_cast<std::uint64_t>(cross_1) +
                      static_cast<std::uint64_t>(cross_2);
  return a1 * b1 + (cross_1 >> 64) + (cross_2 >> 64) + (middle >> 64);
}

// n / 5^k for n < 2^127 and 1 <= k <= 27, with the remainder, by the reciprocal: with
// R = floor(2^128 / 5^k) = 2^128 / 5^k - e (0 <= e < 1), n * R / 2^128 falls short of n / 5^k
// by n * e / 2^128 < 1/2, so the estimate is the quotient or one less, and the remainder tells
// which. (A 128-bit division would be a call into the compiler's runtime library, another
// shared library for a program that needs none.)
u128 divide_by_power_of_five(u128 n, int k, std::uint64_t& remainder) {
  const std::uint64_t divisor = kPowersOfFive[k];
  u128 quotient = high_half(n, kReciprocals.of[k]);
  u128 rest = n - quotient * divisor;
  while (rest >= divisor) {
    ++quotient;
    rest -= divisor;
  }
  remainder = static_cast<std::uint64_t>(rest);
  return quotient;
}

// top * 2^scale for 2^52 <= top <= 2^53 and a normal result, put together bit by bit.
double compose(std::uint64_t top, int scale) {
  if (top == std::uint64_t{1} << 53) top >>= 1, ++scale;
  const std::uint64_t bits = static_cast<std::uint64_t>(scale + 52 + 1023) << 52 |
                             (top & ((std::uint64_t{1} << 52) - 1));
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// n * 2^scale rounded to 53 bits, ties to even, for n > 0; inexact tells that something non-zero
// lies below n's last bit (n then has more than 53 bits).
double round_to_double(u128 n, int scale, bool inexact) {
  const int drop = bit_length(n) - 53;
  if (drop <= 0) return compose(static_cast<std::uint64_t>(n) << -drop, scale + drop);
  std::uint64_t top = static_cast<std::uint64_t>(n >> drop);
  const u128 rest = n & ((u128{1} << drop) - 1);
  const u128 half = u128{1} << (drop - 1);
  if (rest > half || (rest == half && (inexact || (top & 1) != 0))) ++top;
  return compose(top, scale + drop);
}

// M / 10^k for 1 <= k <= 27 and M > 0, rounded to nearest, ties to even, when the product
// below decides it; false, writing nothing, for the values within a hair of a tie.
//
// Why it is exact. With w = M * 2^z normalized to [2^63, 2^64) and R_k = 2^(127 + b) / 5^k - f
// (0 <= f < 1), the exact X = w * 2^(127 + b) / 5^k, which M / 10^k scales by a power of two, is
// P + d for the computed product P = w * R_k and some 0 <= d = w * f < 2^64. P lies in
// [2^190, 2^192), so its top 64 bits h have their top bit at 63 or 62: the 53 bits kept are
// h's top ones, and below them lie `below` bits of h (rest, the round bit first), then the 128
// bits of P's low part L. Adding d changes L by less than 2^64 and h by a carry at most, which
// can only reach rest when L's top 64 bits are all ones. So:
//   rest < half - 1, or rest == half - 1 with L's top 64 bits not all ones: X is below the tie;
//   rest >= half: X is above it, since L is never 0 (R_k's low bits). When rest is all ones and the
//     carry does reach the kept bits, X rounds to the same number, kept + 1;
//   rest == half - 1 with L's top 64 bits all ones is within 2^64 below the tie: a true tie
//     (its d is never 0, so it lands here) or not, which only the exact division tells.
bool quotient_by_reciprocal(std::uint64_t mantissa, int k, double& value) {
  const int z = __builtin_clzll(mantissa);
  const std::uint64_t w = mantissa << z;
  const u128 reciprocal = kScaled.of[k];
  const u128 low = u128{w} * static_cast<std::uint64_t>(reciprocal);
  const u128 high = u128{w} * static_cast<std::uint64_t>(reciprocal >> 64);
  const u128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
  const std::uint64_t h =
      static_cast<std::uint64_t>(high >> 64) + static_cast<std::uint64_t>(middle >> 64);
  const std::uint64_t l_high = static_cast<std::uint64_t>(middle);
  const int below = 10 + static_cast<int>(h >> 63);
  const std::uint64_t rest = h & ((std::uint64_t{1} << below) - 1);
  const std::uint64_t half = std::uint64_t{1} << (below - 1);
  if (rest == half - 1 && l_high == ~std::uint64_t{0}) return false;
  const std::uint64_t top = (h >> below) + (rest >= half ? 1 : 0);
  // X ~ top * 2^(below + 128), and M / 10^k = X * 2^-(127 + b + z + k).
  value = compose(top, below + 1 - kScaled.five_bits[k] - z - k);
  return true;
}

// mantissa * 10^exponent by the exact integer arithmetic, for a mantissa that is not 0 and
// exponents from -27 to 27. Kept out of line, so that the short path saves fewer registers.
[[gnu::noinline]] double exact_decimal(std::uint64_t mantissa, int exponent) {
  const std::uint64_t five = kPowersOfFive[exponent < 0 ? -exponent : exponent];
  if (exponent >= 0) return round_to_double(u128{mantissa} * five, exponent, false);
  const int shift = 127 - bit_length(mantissa);
  const u128 scaled = u128{mantissa} << shift;
  std::uint64_t remainder;
  const u128 quotient = divide_by_power_of_five(scaled, -exponent, remainder);
  return round_to_double(quotient, exponent - shift, remainder != 0);
}

}  // namespace

bool decimal_to_double(std::uint64_t mantissa, int exponent, double& value) {
  if (mantissa == 0 || exponent > 27 || exponent < -27) return false;
  if (exponent >= 0 || !quotient_by_reciprocal(mantissa, -exponent, value))
    value = exact_decimal(mantissa, exponent);
  return true;
}

}  // namespace tricrux
