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

// (high * 2^64 + low) / divisor for high < divisor, with the remainder: long division in two
// 32-bit digits of a normalised divisor, each digit estimated from the divisor's top half and
// corrected at most twice. Written out because a 128-bit division would be a call into the
// compiler's runtime library, another shared library for a program that needs none.
std::uint64_t divide_128_by_64(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                               std::uint64_t& remainder) {
  constexpr std::uint64_t kDigit = std::uint64_t{1} << 32;
  const int shift = __builtin_clzll(divisor);
  const std::uint64_t v = divisor << shift;
  const std::uint64_t u1 = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  const std::uint64_t u0 = low << shift;
  const std::uint64_t v1 = v >> 32, v0 = v & (kDigit - 1);
  const std::uint64_t digits[2] = {u0 >> 32, u0 & (kDigit - 1)};
  std::uint64_t rest = u1, quotient = 0;
  for (const std::uint64_t next : digits) {
    std::uint64_t q = rest / v1, r = rest - q * v1;
    while (q >= kDigit || q * v0 > (r << 32) + next) {
      --q;
      r += v1;
      if (r >= kDigit) break;
    }
    rest = (rest << 32) + next - q * v;  // below v: fits, though the terms wrap
    quotient = (quotient << 32) | q;
  }
  remainder = rest >> shift;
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

}  // namespace

bool decimal_to_double(std::uint64_t mantissa, int exponent, double& value) {
  if (mantissa == 0 || exponent > 27 || exponent < -27) return false;
  const std::uint64_t five = kPowersOfFive[exponent < 0 ? -exponent : exponent];
  if (exponent >= 0) {
    value = round_to_double(u128{mantissa} * five, exponent, false);
    return true;
  }
  const int shift = 127 - bit_length(mantissa);
  const u128 scaled = u128{mantissa} << shift;
  const std::uint64_t high = static_cast<std::uint64_t>(scaled >> 64);
  std::uint64_t remainder;
  const std::uint64_t low_quotient = divide_128_by_64(
      high % five, static_cast<std::uint64_t>(scaled), five, remainder);
  const u128 quotient = u128{high / five} << 64 | low_quotient;
  value = round_to_double(quotient, exponent - shift, remainder != 0);
  return true;
}

}  // namespace tricrux
