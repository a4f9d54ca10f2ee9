// The shortest form of a double and the reading of a decimal by C's printf and strtod alone: what
// the page uses, whose C++ library lacks the floating-point <charconv>, and what the tests
// compare with std::to_chars and std::from_chars on every platform.
//
// Why this finds to_chars' digits. For p = 1, 2, ... the decimals of p significant digits that
// could read back as v are the two that bracket it: "%.*e" gives the nearer one d (correctly
// rounded, ties to even, as the shortest writer breaks ties), and the other lies one unit in the
// p-th digit away on v's other side. Any other p-digit decimal is farther from v than one of
// these on its own side, so it reads back as v only if that one does too. The first p at which
// one of the two reads back as v (strtod rounds correctly) is the shortest length; d is taken
// when both do, being the nearer. p = 17 always succeeds.
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tricrux {

namespace {

// A decimal of digits[0 .. count) with the point after the first digit, times 10^exponent.
struct Decimal {
  char digits[24];
  int count;
  int exponent;
};

Decimal nearest_decimal(double a, int p) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", p - 1, a);
  Decimal d{};
  const char* at = text;
  for (; *at != 'e'; ++at) {
    if (*at != '.') d.digits[d.count++] = *at;
  }
  d.exponent = std::atoi(at + 1);
  return d;
}

double value_of(const Decimal& d) {
  char text[48];
  std::snprintf(text, sizeof text, "%c.%.*se%d", d.digits[0], d.count - 1, d.digits + 1,
                d.exponent);
  return std::strtod(text, nullptr);
}

// d one unit in its last digit up (step 1) or down (step -1), keeping count digits.
Decimal neighbour(Decimal d, int step) {
  int i = d.count - 1;
  if (step > 0) {
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {  // 9.99 -> 10.0: one more place before the point
      d.digits[0] = '1';
      ++d.exponent;
    } else {
      ++d.digits[i];
    }
  } else {
    for (; i > 0 && d.digits[i] == '0'; --i) d.digits[i] = '9';  // the first digit is not 0
    --d.digits[i];
    if (d.digits[0] == '0') {  // 1.00 -> 0.99: the next decade down has count nines
      for (int k = 0; k < d.count; ++k) d.digits[k] = '9';
      --d.exponent;
    }
  }
  return d;
}

char* put(char* at, const char* text, int count) {
  std::memcpy(at, text, static_cast<size_t>(count));
  return at + count;
}

// Fixed or scientific, whichever is shorter, a tie going to fixed, as to_chars chooses.
char* write_decimal(char* at, bool negative, const Decimal& d, double value) {
  const int p = d.count, e = d.exponent;
  char exponent_text[8];
  const int exponent_length = std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d",
                                            e < 0 ? '-' : '+', e < 0 ? -e : e);
  const int scientific = p + (p > 1 ? 1 : 0) + exponent_length;
  const int fixed = e >= p - 1 ? e + 1 : e >= 0 ? p + 1 : 1 + -e + p;
  if (negative) *at++ = '-';
  if (fixed <= scientific) {
    if (e >= p - 1) {
      // A whole number: to_chars prints its exact value, which past 2^53 need not end in the
      // zeros of the shortest digits.
      char whole[kShortestRoom];
      std::snprintf(whole, sizeof whole, "%.0f", value);
      at = put(at, whole, static_cast<int>(std::strlen(whole)));
    } else if (e >= 0) {
      at = put(at, d.digits, e + 1);
      *at++ = '.';
      at = put(at, d.digits + e + 1, p - e - 1);
    } else {
      *at++ = '0';
      *at++ = '.';
      for (int k = 0; k < -e - 1; ++k) *at++ = '0';
      at = put(at, d.digits, p);
    }
    return at;
  }
  *at++ = d.digits[0];
  if (p > 1) {
    *at++ = '.';
    at = put(at, d.digits + 1, p - 1);
  }
  return put(at, exponent_text, exponent_length);
}

}  // namespace

char* shortest_by_printf(char* at, char* end, double v) {
  char text[kShortestRoom];
  char* stop = text;
  const bool negative = std::signbit(v);
  const double a = std::fabs(v);
  if (std::isnan(v)) {
    stop = put(text, negative ? "-nan" : "nan", negative ? 4 : 3);
  } else if (std::isinf(v)) {
    stop = put(text, negative ? "-inf" : "inf", negative ? 4 : 3);
  } else if (a == 0.0) {
    stop = put(text, negative ? "-0" : "0", negative ? 2 : 1);
  } else {
    // The p-digit decimal nearest a, or the next one towards a, that reads back as a. Every
    // decimal of p significant digits is one of p + 1 too, so where p digits can write a, more
    // can: the fewest are found by halving [1, 17] (17 always can), four or five tries rather
    // than up to seventeen.
    const auto written = [a](int p, Decimal& d) {
      d = nearest_decimal(a, p);
      const double near_value = value_of(d);
      if (near_value == a) return true;
      d = neighbour(d, near_value < a ? 1 : -1);
      return value_of(d) == a;
    };
    int low = 1, high = 17;
    Decimal d{};
    while (low < high) {
      const int middle = (low + high) / 2;
      if (written(middle, d)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    written(low, d);
    stop = write_decimal(text, negative, d, a);
  }
  if (stop - text > end - at) return end;  // no room: as to_chars, nothing usable is written
  return put(at, text, static_cast<int>(stop - text));
}

bool decimal_by_strtod(const char* first, const char* last, double& value) {
  // The text is ended by white space or a NUL (as read_decimal's are), so strtod stops at last.
  if (first == last || is_space(*first)) return false;
  char* stop = nullptr;
  value = std::strtod(first, &stop);
  return stop == last;
}

}  // namespace tricrux
