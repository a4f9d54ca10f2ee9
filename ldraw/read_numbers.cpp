// Reading numbers: the one decimal reader of both programs (read_decimal), the flattener's
// stricter reading of a whole token, and the cutter's conversions of one line as the C library's
// sscanf defines them.
//
// Why read_decimal gives strtod's double. strtod rounds the decimal's exact value correctly (to
// nearest, ties to even) in the "C" locale. A number whose digits make an integer of at most
// 2^53, with a decimal exponent within 22, is that exact integer over or times an exact power of
// ten, so one IEEE division or multiplication rounds the exact value once, correctly: the same
// double on every platform. One of up to 19 significant digits with an exponent within 27 goes to
// decimal_to_double's exact integer arithmetic; anything longer or further scaled to
// library_decimal, the library's own correctly rounded conversion.
//
// Most lines of real files are plain: a small type, a colour, and numbers such as -12.5 or 1e3
// separated by blanks. Those are converted here directly; a line with anything else in the fields
// read (hexadecimal, inf, nan, a number cut short or run into a letter, a huge type) is handed
// whole to sscanf, so every line gives the fields and the doubles that sscanf gives it. Why the
// direct path is the same: for a field of the form [+-]digits[.digits][(e|E)[+-]digits] (or one
// starting with the point) followed by white space or the line's end, "%lf" reads exactly that
// text and converts it as strtod does, as read_decimal does. Every " " of the formats matches the
// same white space characters (is_space), and "%d" of at most nine digits cannot overflow.
#include "ldraw/ldraw.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tricrux {

namespace {

// After the line type comes the colour, a token of any form (decimal, or a direct colour such as
// 0x2FF0000) that is skipped. The white space between type and colour is required, so a type
// written "3.0" converts nothing beyond its 3.
constexpr const char* kTriangleFormat =
    "%d%*[ \t\n\v\f\r]%*s %lf %lf %lf %lf %lf %lf %lf %lf %lf";
constexpr const char* kQuadFormat =
    "%d%*[ \t\n\v\f\r]%*s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_space(const char* p) {
  // Most fields are one space apart; the byte after a space is the line's own, its NUL at most.
  if (*p == ' ' && !is_space(p[1])) return p + 1;
  while (is_space(*p)) ++p;
  return p;
}

// "%d" of at most nine digits at p (after white space): its value and where it ends, or false.
bool small_int(const char*& p, int& value) {
  const char* at = skip_space(p);
  const bool negative = *at == '-';
  if (*at == '-' || *at == '+') ++at;
  int digits = 0, v = 0;
  for (; digits < 9 && is_digit(at[digits]); ++digits) v = v * 10 + (at[digits] - '0');
  if (digits == 0 || is_digit(at[digits])) return false;  // none, or more than nine
  value = negative ? -v : v;
  p = at + digits;
  return true;
}

// Exact powers of ten: every one up to 10^22 is a double.
constexpr double kPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Digits from at: their value (mod 2^64, which only matters past 19 digits) and where they end.
// Two at a time: the byte after a digit is still the line's (its NUL at the latest).
const char* digits_from(const char* at, std::uint64_t& mantissa) {
  for (;; at += 2) {
    const unsigned first = static_cast<unsigned char>(at[0]) - unsigned{'0'};
    if (first >= 10) return at;
    const unsigned second = static_cast<unsigned char>(at[1]) - unsigned{'0'};
    if (second >= 10) {
      mantissa = mantissa * 10 + first;
      return at + 1;
    }
    mantissa = mantissa * 100 + (first * 10 + second);
  }
}

// The digits of the number text [first, last) (digits, a point, digits) from its first digit
// other than 0.
int significant_digits(const char* first, const char* last) {
  while (first < last && (*first == '0' || *first == '.')) ++first;
  int digits = 0;
  for (; first < last; ++first) digits += is_digit(*first);
  return digits;
}

// The rest of read_decimal, for a number that is not of the short form: an exponent, more than
// 15 digits, or text that is not a plain number at all. at is past the mantissa's digits, which
// began at whole, and exponent is minus the count of those after the point. A mantissa of at most
// 2^53 with a decimal exponent within 22 is converted here; a longer one (as a flattened model
// writes them, 17 digits) by decimal_to_double, or library_decimal past its range. Out of line,
// so that the short path saves no registers for it.
[[gnu::noinline]] const char* read_long_or_scaled(const char* p, const char* whole, const char* at,
                                             std::uint64_t mantissa, int digits, int exponent,
                                             bool negative, double& value) {
  if (digits == 0) return nullptr;
  // No digit lost to the mantissa's width: leading zeros add nothing to it.
  bool exact = digits <= 19 || significant_digits(whole, at) <= 19;
  if (*at == 'e' || *at == 'E') {
    ++at;
    const bool down = *at == '-';
    if (*at == '+' || *at == '-') ++at;
    if (!is_digit(*at)) return nullptr;
    int e = 0;
    for (; is_digit(*at); ++at) {
      if (e > 1000) exact = false;
      else e = e * 10 + (*at - '0');
    }
    exponent += down ? -e : e;
  }
  if (*at != '\0' && !is_space(*at)) return nullptr;
  if (!exact || mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
    double magnitude;
    if (exact && decimal_to_double(mantissa, exponent, magnitude)) {
      value = negative ? -magnitude : magnitude;
    } else if (!library_decimal(p, at, value)) {
      return nullptr;
    }
    return at;
  }
  // The mantissa (at most 2^53) and the power of ten are exact, so one multiplication or
  // division rounds the decimal's exact value once, correctly: strtod's double, bit for bit.
  const double m = static_cast<double>(mantissa);
  const double magnitude = exponent >= 0 ? m * kPowersOfTen[exponent] : m / kPowersOfTen[-exponent];
  value = negative ? -magnitude : magnitude;
  return at;
}

// read_decimal. The short form, 1 to 15 digits with or without a point and no exponent, is a
// mantissa below 10^15 < 2^53 over an exact power of ten, converted with one correctly rounded
// division; the rest go to read_long_or_scaled. Inline in the line conversion, which reads every
// coordinate of a model through it: a call per number would cost about a tenth of the reading.
[[gnu::always_inline]] inline const char* decimal_at(const char* p, double& value) {
  const char* at = p;
  const bool negative = *at == '-';
  if (*at == '+' || *at == '-') ++at;
  std::uint64_t mantissa = 0;
  const char* const whole = at;
  at = digits_from(at, mantissa);
  int digits = static_cast<int>(at - whole), fraction = 0;
  if (*at == '.') {
    const char* const first = ++at;
    at = digits_from(at, mantissa);
    fraction = static_cast<int>(at - first);
    digits += fraction;
  }
  if (digits >= 1 && digits <= 15 && (*at == '\0' || is_space(*at))) {
    const double magnitude = static_cast<double>(mantissa) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return at;
  }
  return read_long_or_scaled(p, whole, at, mantissa, digits, -fraction, negative, value);
}

}  // namespace

const char* read_decimal(const char* p, double& value) { return decimal_at(p, value); }

bool read_number_token(const char* first, const char* last, double& value) {
  if (first == last) return false;
  const char* start = first;
  if (last - first > 1 && *first == '+' && first[1] != '-' && first[1] != '+') ++start;
  if (read_decimal(start, value) == last) {
    // strtod's range errors: past the largest double, or a nonzero decimal that rounds to zero.
    if (std::isinf(value)) return false;
    if (value == 0.0) {
      for (const char* c = start; c < last && *c != 'e' && *c != 'E'; ++c)
        if (*c >= '1' && *c <= '9') return false;
    }
    return true;
  }
  // Another form the C library reads (hexadecimal, inf, nan), or none: strtod decides.
  char copy[128];
  if (last - first >= static_cast<std::ptrdiff_t>(sizeof copy)) return false;
  std::memcpy(copy, first, static_cast<size_t>(last - first));
  copy[last - first] = '\0';
  char* stop = nullptr;
  errno = 0;
  value = std::strtod(copy, &stop);
  return stop == copy + (last - first) && errno != ERANGE && std::isfinite(value);
}

bool scan_face_directly(const char* line, int numbers, double* coords) {
  const char* p = line;
  int type;
  if (!small_int(p, type)) return false;
  // "%*[ \t\n\v\f\r]" needs one white space character at least, "%*s" a colour: without
  // them the conversion ends, with no coordinate read ("3", "3.0 16 ...").
  if (!is_space(*p)) return true;
  p = skip_space(p);
  if (*p == '\0') return true;
  while (*p != '\0' && !is_space(*p)) ++p;  // the colour
  double values[12];
  int read = 0;
  for (; read < numbers; ++read) {
    p = skip_space(p);
    if (*p == '\0') break;  // the line ends: the fields read so far are kept, as sscanf keeps them
    p = decimal_at(p, values[read]);
    if (p == nullptr) return false;
  }
  for (int k = 0; k < read; ++k) coords[k] = values[k];
  return true;
}

int scan_line_type(const char* line) {
  const char* p = line;
  int type = -1;
  if (small_int(p, type)) return type;
  type = -1;
  std::sscanf(line, "%d", &type);
  return type;
}

void scan_face_with_sscanf(const char* line, int numbers, double* c) {
  int type;
  if (numbers == 9) {
    std::sscanf(line, kTriangleFormat, &type, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6],
                &c[7], &c[8]);
  } else {
    std::sscanf(line, kQuadFormat, &type, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7],
                &c[8], &c[9], &c[10], &c[11]);
  }
}

void scan_face(const char* line, int numbers, double* coords) {
  if (!scan_face_directly(line, numbers, coords)) scan_face_with_sscanf(line, numbers, coords);
}

}  // namespace tricrux
