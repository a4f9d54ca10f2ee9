#include "ldraw/ldraw.h"
#include "tests/support/tables.h"
#include "tests/support/memory_file.h"
#include "tests/support/vec3_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tricrux {
namespace {

OwnedTriangles g_owned;
TriangleTable& g_table = g_owned.table;
ReadTally g_tally;

// Whether the whole file fit the table; the reader prints nothing.
struct Loaded {
  bool ok;
  std::string console;
};

Loaded load(const std::string& bytes) {
  FILE* in = stream_of(bytes);
  EXPECT_NE(in, nullptr);
  g_owned.assign({});
  bool ok = false;
  const std::string console = console_of([&] { ok = load_triangles(in, g_table, g_tally); });
  std::fclose(in);
  return {ok, console};
}

const std::string kNine = " 1 2 3 4 5 6 7 8 9";
const Triangle kOneToNine = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
const Triangle kZero = {};

// Comment lines that fill a read block but for its last byte, which is then the CR that ends the
// next line: whether an LF follows is only seen in the next block.
std::string cr_at_block_end() {
  std::string text;
  while (text.size() + 100 < kReadBlock) text += "0 " + std::string(97, 'x') + "\n";
  return text + "0 " + std::string(kReadBlock - text.size() - 3, 'x') + "\r";
}

const std::string kBom = "\xEF\xBB\xBF";

struct LineCase {
  std::string name;
  std::string bytes;
  std::vector<Triangle> triangles;  // what the table must hold, in order
};

const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"comment and meta lines", "0 // a comment\n0 FILE x.ldr\n0\n", {}},
    {"other line types", "1 16 0 0 0 1 0 0 0 1 0 0 0 1 x.dat\n2 24 0 0 0 1 1 1\n5 24" + kNine +
                             " 1 2 3\n7 1 2 3\n-3 16" + kNine + "\n",
     {}},
    {"blank and white-space lines", "\n   \n\t\t\n\r\n", {}},
    {"a line that starts with a letter", "x 3 16" + kNine + "\n", {}},
    {"triangle", "3 16" + kNine + "\n", {kOneToNine}},
    {"tabs and leading blanks", " \t 3\t16\t1\t2 3 4 5 6 7 8 9\n", {kOneToNine}},
    {"CRLF line end", "3 16" + kNine + "\r\n", {kOneToNine}},
    {"signed type", "+3 16" + kNine + "\n", {kOneToNine}},
    {"no final newline", "3 16" + kNine, {kOneToNine}},
    {"extra numbers ignored", "3 16" + kNine + " 10 11 12\n", {kOneToNine}},
    {"exponents and a bare fraction", "3 16 1e3 -12.5 .5 2E-1 +4 5. 7 8 9\n",
     {{{1000, -12.5, 0.5}, {0.2, 4, 5}, {7, 8, 9}}}},
    {"type alone still counts", "3\n", {kZero}},
    {"type with a fraction reads nothing", "3.0 16" + kNine + "\n", {kZero}},
    {"short line keeps zeros", "3 16 1 2 3 4\n", {{{1, 2, 3}, {4, 0, 0}, {0, 0, 0}}}},
    {"bad field stops the conversion", "3 16 1 2 x 4 5 6 7 8 9\n", {{{1, 2, 0}, {}, {}}}},
    {"direct colour is skipped", "3 0x2FF0000" + kNine + "\n", {kOneToNine}},
    {"named colour token is skipped", "3 #red" + kNine + "\n", {kOneToNine}},
    {"quadrilateral splits (1,2,3) then (1,3,4)", "4 16 0 0 0 4 0 0 4 4 0 0 4 0\n",
     {{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, {{0, 0, 0}, {4, 4, 0}, {0, 4, 0}}}},
    {"short quadrilateral still shares the diagonal", "4 16 1 2 3 4 5 6 7 8 9\n",
     {kOneToNine, {{1, 2, 3}, {7, 8, 9}, {0, 0, 0}}}},
    {"several models in one file", "0 FILE a.ldr\n3 16" + kNine + "\n0 FILE b.ldr\n3 16" + kNine +
                                       "\n",
     {kOneToNine, kOneToNine}},
    // A physical line too long for one read: its first piece is the line, the rest is skipped.
    {"overlong comment hides a 3", "0 " + std::string(1021, 'x') + " 3 16" + kNine + "\n", {}},
    {"overlong triangle line", "3 16" + kNine + std::string(1100, ' ') + "4 16\n3 16" + kNine +
                                   "\n",
     {kOneToNine, kOneToNine}},
    {"line of exactly one read", "0 " + std::string(1021, 'x') + "\n3 16" + kNine + "\n",
     {kOneToNine}},
    // A byte order mark is skipped at the start of the file only; every line end ends a line.
    {"byte order mark before the first line", kBom + "3 16" + kNine + "\n", {kOneToNine}},
    {"byte order mark alone", kBom, {}},
    {"byte order mark later is a byte of its line", "3 16" + kNine + "\n" + kBom + "3 16" +
                                                       kNine + "\n",
     {kOneToNine}},
    {"only the first of two marks is skipped", kBom + kBom + "3 16" + kNine + "\n", {}},
    {"lone CR ends a line", "0 old Mac file\r3 16" + kNine + "\r3 16" + kNine + "\r",
     {kOneToNine, kOneToNine}},
    {"CR CR LF is a line and an empty one", "3 16" + kNine + "\r\r\n3 16" + kNine + "\n",
     {kOneToNine, kOneToNine}},
    {"lone CR ends an overlong line", "0 " + std::string(1100, 'x') + "\r3 16" + kNine + "\n",
     {kOneToNine}},
    {"CR LF at the line buffer's limit", "0 " + std::string(1020, 'x') + "\r\n3 16" + kNine,
     {kOneToNine}},
    {"lone CR at the line buffer's limit", "0 " + std::string(1020, 'x') + "\r3 16" + kNine,
     {kOneToNine}},
    {"CR LF split between two reads", cr_at_block_end() + "\n3 16" + kNine + "\n", {kOneToNine}},
    {"lone CR as the last byte of a read", cr_at_block_end() + "3 16" + kNine + "\n",
     {kOneToNine}},
    // The conversions stop at a NUL, but the line goes on to its newline and no further.
    {"NUL inside a short line", std::string("3 16 1 2 3\0 3 16 9 9 9\n", 23) + "3 16" + kNine + "\n",
     {{{1, 2, 3}, {}, {}}, kOneToNine}},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineForms : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineForms, FillTheTable) {
  const LineCase& c = GetParam();
  const Loaded r = load(c.bytes);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(g_table.count, static_cast<int>(c.triangles.size()));
  for (size_t i = 0; i < c.triangles.size(); ++i) {
    EXPECT_EQ(g_table.triangles[i].V0, c.triangles[i].V0) << "triangle " << i;
    EXPECT_EQ(g_table.triangles[i].V1, c.triangles[i].V1) << "triangle " << i;
    EXPECT_EQ(g_table.triangles[i].V2, c.triangles[i].V2) << "triangle " << i;
  }
  EXPECT_EQ(r.console, "");
}

INSTANTIATE_TEST_SUITE_P(Reader, LineForms, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return test_name(info.param.name);
                         });

TEST(Reader, NegativeZeroKeepsItsSign) {
  ASSERT_TRUE(load("3 16 -0 0 0 1 0 0 0 1 0\n").ok);
  EXPECT_TRUE(std::signbit(g_table.triangles[0].V0.x));
  EXPECT_FALSE(std::signbit(g_table.triangles[0].V0.y));
}

TEST(Reader, NanAndInfConvert) {
  ASSERT_TRUE(load("3 16 nan inf -inf 0 0 0 1 1 1\n").ok);
  EXPECT_TRUE(std::isnan(g_table.triangles[0].V0.x));
  EXPECT_EQ(g_table.triangles[0].V0.y, HUGE_VAL);
  EXPECT_EQ(g_table.triangles[0].V0.z, -HUGE_VAL);
}

// Every form the C conversion takes, and some it stops in, as glibc reads them: the doubles must be
// these on every platform, bit for bit. stops: the conversion ends inside the token, so the next
// coordinate (7) is not read.
struct NumberForm {
  const char* token;
  std::uint64_t bits;
  bool stops;
};

const NumberForm kNumberForms[] = {
    {"0x1.8p1", 0x4008000000000000, false},       {"0X10", 0x4030000000000000, false},
    {"-0x1p-1074", 0x8000000000000001, false},    {"0x1p-1075", 0, false},
    {"0x", 0, true},                              {"0xg", 0, true},
    {"inf", 0x7ff0000000000000, false},           {"INF", 0x7ff0000000000000, false},
    {"-Infinity", 0xfff0000000000000, false},     {"infinit", 0, true},
    {"nan", 0x7ff8000000000000, false},           {"NAN", 0x7ff8000000000000, false},
    {"-nan", 0xfff8000000000000, false},          {"nan(123)", 0x7ff8000000000000, true},
    {"nan(", 0x7ff8000000000000, true},           {"nanx", 0x7ff8000000000000, true},
    {"1e400", 0x7ff0000000000000, false},         {"-1e400", 0xfff0000000000000, false},
    {"1e-400", 0, false},                         {"4.9e-324", 1, false},
    {"2.4703282292062328e-324", 1, false},        {"2.2250738585072011e-308", 0x000fffffffffffff, false},
    {"1.7976931348623158e308", 0x7fefffffffffffff, false},
    {"1.7976931348623159e308", 0x7ff0000000000000, false},
    {"0.1000000000000000055511151231257827021181583404541015625", 0x3fb999999999999a, false},
    {"0.30000000000000004441", 0x3fd3333333333334, false},
    {"123456789012345678901234567890", 0x45f8ee90ff6c373e, false},
    {"9007199254740993", 0x4340000000000000, false},  // halfway: ties to even
    {"1e", 0x3ff0000000000000, false},            {"1e+", 0x3ff0000000000000, false},
    {"1.", 0x3ff0000000000000, false},            {"+.5", 0x3fe0000000000000, false},
    {"00012", 0x4028000000000000, false},         {"-.", 0, true},
    {".e1", 0, true},                             {"1_000", 0x3ff0000000000000, true},
    {"1,5", 0x3ff0000000000000, true},
};

class NumberForms : public ::testing::TestWithParam<NumberForm> {};

TEST_P(NumberForms, ReadAsGlibcReadsThem) {
  const NumberForm& f = GetParam();
  ASSERT_TRUE(load(std::string("3 16 ") + f.token + " 7 8 9 1 2 3 4 5\n").ok);
  std::uint64_t bits;
  std::memcpy(&bits, &g_table.triangles[0].V0.x, sizeof bits);
  EXPECT_EQ(bits, f.bits) << std::hex << bits;
  EXPECT_EQ(g_table.triangles[0].V0.y, f.stops ? 0.0 : 7.0);
}

INSTANTIATE_TEST_SUITE_P(Reader, NumberForms, ::testing::ValuesIn(kNumberForms),
                         [](const ::testing::TestParamInfo<NumberForm>& info) {
                           return "form_" + std::to_string(info.index);
                         });

TEST(Reader, CtrlZIsAByteLikeAnyOther) {
  // Text-mode reading on Windows would end the file at a Ctrl-Z; the reader reads bytes.
  ASSERT_TRUE(load("3 16" + kNine + "\n\x1a\n3 16" + kNine + "\r\n\x1a").ok);
  EXPECT_EQ(g_table.count, 2);
}

// What glibc's sscanf gives the generated lines below, all fields and types folded into one
// number; and the same over the lines that the reader converts directly. Other C libraries
// round some decimals otherwise (MinGW's): the direct conversion must not, on any platform. The
// few lines with hexadecimal, inf, nan or broken tokens go to the platform's own sscanf.
constexpr std::uint64_t kGlibcConversions = 0x9373e50b50a5b529ULL;
constexpr std::uint64_t kGlibcDirectConversions = 0xd217d4888e449e8aULL;

std::uint64_t fold(std::uint64_t hash, const void* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)  // FNV-1a
    hash = (hash ^ static_cast<const unsigned char*>(bytes)[i]) * 0x100000001b3ULL;
  return hash;
}

// The direct conversion against sscanf on lines built from every kind of token: each of the twelve
// fields (filled with a pattern first, to see which ones a line writes) must hold the same bits
// as glibc's sscanf gives them; with glibc, line by line, and everywhere through the record.
TEST(Reader, DirectConversionIsSscanfFieldByField) {
  std::uint64_t hash = 0xcbf29ce484222325ULL, direct_hash = hash;
  const char* const odd[] = {"0x1p3", "inf", "-nan", "1e", "1e+", "1.", ".", "-", "+", "1e400",
                             "1e-400", "5e-324", "3x", "0.1.2", "--1", "1e5e5", "\x01", "#",
                             "12345678901234567890", "0.30000000000000004441", "9007199254740993",
                             "1234567890123456", "123456789012345", "1e22", "1e23", "1e-22",
                             "1e-23", "00000000000000000001.5"};
  std::mt19937_64 random(11);
  auto number = [&]() -> std::string {
    const int kind = static_cast<int>(random() % 10);
    if (kind == 0) return odd[random() % (sizeof odd / sizeof *odd)];
    std::string s = random() % 3 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
    const int whole = static_cast<int>(random() % 8), fraction = static_cast<int>(random() % 12);
    for (int i = 0; i < whole; ++i) s += static_cast<char>('0' + random() % 10);
    if (fraction || whole == 0) s += "." ;
    for (int i = 0; i < fraction || (whole == 0 && i == 0); ++i)
      s += static_cast<char>('0' + random() % 10);
    if (kind == 1) s += (random() % 2 ? "e" : "E") + std::to_string(static_cast<int>(random() % 60) - 30);
    return s;
  };
  const char* const spaces[] = {" ", "  ", "\t", " \r", "\v", "\f"};
  const char* const types[] = {"3", "4", " 3", "\t4", "+3", "03", "3.0", "4x", "-4", "2"};
  for (int i = 0; i < 300000; ++i) {
    std::string line = types[random() % 10];
    line += spaces[random() % 6];
    line += random() % 9 ? "16" : random() % 2 ? "0x2FF0000" : "";
    const int count = static_cast<int>(random() % 15);
    for (int k = 0; k < count; ++k) line += spaces[random() % 6] + number();
    if (random() % 2) line += random() % 2 ? "\n" : "\r\n";
    for (int numbers : {9, 12}) {
      double fast[12], reference[12];
      for (int k = 0; k < 12; ++k) fast[k] = reference[k] = -1234.5 - k;
      scan_face(line.c_str(), numbers, fast);
      hash = fold(hash, fast, sizeof fast);
      double direct[12];
      for (int k = 0; k < 12; ++k) direct[k] = -1234.5 - k;
      if (scan_face_directly(line.c_str(), numbers, direct)) {
        ASSERT_EQ(std::memcmp(fast, direct, sizeof fast), 0) << line;
        direct_hash = fold(direct_hash, direct, sizeof direct);
      }
#if defined(__GLIBC__)
      scan_face_with_sscanf(line.c_str(), numbers, reference);
      ASSERT_EQ(std::memcmp(fast, reference, sizeof fast), 0) << line;
#endif
    }
    const int type = scan_line_type(line.c_str());
    hash = fold(hash, &type, sizeof type);
#if defined(__GLIBC__)
    int expected = -1;
    std::sscanf(line.c_str(), "%d", &expected);
    ASSERT_EQ(type, expected) << line;
#endif
  }
  EXPECT_EQ(direct_hash, kGlibcDirectConversions) << std::hex << direct_hash;
#if defined(__GLIBC__)
  EXPECT_EQ(hash, kGlibcConversions) << std::hex << hash;
#endif
}

// The 128-bit conversion against strtod (glibc's correctly rounded one) where it matters most:
// mantissas of 16 to 19 digits (and some short ones) over its whole range of exponents, and
// exact halves, which must go to the even neighbour.
TEST(Reader, LongMantissasRoundAsStrtodRoundsThem) {
  struct Half {
    std::uint64_t mantissa;
    int exponent;
    double expected;
  };
  const Half halves[] = {
      {9007199254740993ULL, 0, 9007199254740992.0},           // 2^53 + 1: down to even
      {9007199254740995ULL, 0, 9007199254740996.0},           // 2^53 + 3: up to even
      {45035996273704965ULL, -1, 4503599627370496.0},         // 2^52 + 1/2
      {45035996273704975ULL, -1, 4503599627370498.0},         // 2^52 + 3/2
      {18014398509481985ULL, 1, 180143985094819840.0},        // (2^54 + 1) * 10
      {90071992547409925ULL, -1, 9007199254740992.0},         // 2^53 + 1/2, not a half: down
  };
  for (const Half& h : halves) {
    double v = -1;
    ASSERT_TRUE(decimal_to_double(h.mantissa, h.exponent, v));
    EXPECT_EQ(v, h.expected) << h.mantissa << "e" << h.exponent;
  }
  double unused;
  EXPECT_FALSE(decimal_to_double(0, -3, unused));
  EXPECT_FALSE(decimal_to_double(12345678901234567ULL, -28, unused));
  EXPECT_FALSE(decimal_to_double(12345678901234567ULL, 28, unused));
#if defined(__GLIBC__)
  std::mt19937_64 random(2026);
  for (int i = 0; i < 200000; ++i) {
    const int digits = i % 8 == 0 ? 1 + static_cast<int>(random() % 15)  // short ones too
                                  : 16 + static_cast<int>(random() % 4);
    std::uint64_t mantissa = 1 + random() % 9;
    for (int d = 1; d < digits; ++d) mantissa = mantissa * 10 + random() % 10;
    if (i % 4 == 0) mantissa = mantissa / 10 * 10 + 5;  // near halves more often
    const int exponent = static_cast<int>(random() % 55) - 27;
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    double v = -1;
    ASSERT_TRUE(decimal_to_double(mantissa, exponent, v)) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&v, &expected, sizeof v), 0) << text;
  }
#endif
}

// Exact ties, and the decimals one unit of the mantissa either side of them: (2S + 1) / 2^j lies
// halfway between S * 2^(1 - j) and (S + 1) * 2^(1 - j) for S of 53 bits, and is written exactly
// as (2S + 1) * 5^j * 10^-j. The tie goes to the even neighbour, its two neighbours each to the
// nearest; these are where a conversion that rounds a close estimate must defer to exact
// arithmetic.
TEST(Reader, TiesGoToEvenAndTheirNeighboursToTheNearest) {
  std::mt19937_64 random(53);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t s = (std::uint64_t{1} << 52) + random() % (std::uint64_t{1} << 52);
    const int j = 1 + i % 4;
    std::uint64_t five = 1;
    for (int n = 0; n < j; ++n) five *= 5;
    const std::uint64_t tie = (2 * s + 1) * five;
    const double below = std::ldexp(static_cast<double>(s), 1 - j);
    const double above = std::ldexp(static_cast<double>(s + 1), 1 - j);
    const struct {
      std::uint64_t mantissa;
      double expected;
    } cases[] = {{tie, s % 2 == 0 ? below : above}, {tie - 1, below}, {tie + 1, above}};
    for (const auto& c : cases) {
      double v = -1;
      ASSERT_TRUE(decimal_to_double(c.mantissa, -j, v));
      ASSERT_EQ(v, c.expected) << c.mantissa << "e-" << j;
    }
  }
}

// Small values as flattened files write them, leading zeros then 16 to 21 digits
// (0.00014797999999860423): converted directly up to 19 digits after the zeros, as strtod
// converts them.
TEST(Reader, LeadingZerosDoNotCountAsDigits) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 20000; ++i) {
    std::string numbers[9];
    std::string line = "3 16";
    for (std::string& n : numbers) {
      n = random() % 2 ? "-" : "";
      n += random() % 4 ? "0." : "00.";
      n += std::string(random() % 12, '0');
      n += static_cast<char>('1' + random() % 9);
      for (int d = 15 + static_cast<int>(random() % 6); d > 0; --d)
        n += static_cast<char>('0' + random() % 10);
      line += " " + n;
    }
    double direct[9];
    ASSERT_TRUE(scan_face_directly(line.c_str(), 9, direct)) << line;
#if defined(__GLIBC__)  // strtod rounds correctly here
    for (int k = 0; k < 9; ++k) {
      const double expected = std::strtod(numbers[k].c_str(), nullptr);
      ASSERT_EQ(std::memcmp(&direct[k], &expected, sizeof expected), 0) << numbers[k];
    }
#endif
  }
}

std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

const std::string kTriangleLine = "3 16" + kNine + "\n";
const std::string kQuadLine = "4 16 0 0 0 1 0 0 1 1 0 0 1 0\n";

TEST(Reader, ExactlyTheLimitIsAccepted) {
  const Loaded r = load(repeat(kQuadLine, 500) + "0 comment after the last\n\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(g_table.count, kMaxTriangles);
}

struct OverflowCase {
  std::string name;
  std::string bytes;
  long long holds;  // triangles in the whole file
};

class Overflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(Overflow, StopsWithoutTheCountLine) {
  const Loaded r = load(GetParam().bytes);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.console, "");
  EXPECT_LE(g_table.count, kMaxTriangles);
  EXPECT_EQ(g_tally.triangles, GetParam().holds) << "the rest of the file is counted";
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Overflow,
    ::testing::Values(
        OverflowCase{"quad_after_999", repeat(kTriangleLine, 999) + kQuadLine, 1001},
        OverflowCase{"triangle_after_1000", repeat(kTriangleLine, 1000) + kTriangleLine, 1001},
        OverflowCase{"short_line_after_1000", repeat(kQuadLine, 500) + "3\n", 1001},
        OverflowCase{"many_after_the_limit",
                     repeat(kQuadLine, 500) + repeat(kTriangleLine + kQuadLine, 1000), 4000}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return info.param.name; });

TEST(Reader, OverflowLeavesTheLastFreePlaceUntouched) {
  // 999 triangles and a quadrilateral: nothing of the quadrilateral may be stored.
  FILE* in = stream_of(repeat(kTriangleLine, 999) + "4 16 5 5 5 5 5 5 5 5 5 5 5 5\n");
  g_owned.assign({});
  load_triangles(in, g_table, g_tally);
  std::fclose(in);
  EXPECT_EQ(g_table.triangles[999].V0, (Vec3{0, 0, 0}));
}

// The references (type 1 lines) are counted, not followed: what the run tells the user it left.
TEST(Reader, CountsTheReferencesItDoesNotFollow) {
  const Loaded r = load("1 16 0 0 0 1 0 0 0 1 0 0 0 1 3001.dat\n  1 4 0 0 0 1 0 0 0 1 0 0 0 1 s\\x.dat\n"
                        "0 1 is a comment\n10 1\n3 16" + kNine + "\n1\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(g_tally.references, 3);
  EXPECT_EQ(g_tally.triangles, 1);
  EXPECT_EQ(load(repeat(kTriangleLine, 3)).ok, true);
  EXPECT_EQ(g_tally.references, 0) << "each read starts its own count";
}

}  // namespace
}  // namespace tricrux

namespace tricrux {
namespace {

// The first line end of [start, stop) by its definition, a byte at a time: an LF, the LF of a
// CR LF, or a CR alone.
const char* line_end_by_bytes(const char* start, const char* stop) {
  for (const char* c = start; c < stop; ++c) {
    if (*c == '\n') return c;
    if (*c == '\r') return c + 1 < stop && c[1] == '\n' ? c + 1 : c;
  }
  return nullptr;
}

// The search runs in windows that grow: ends on every side of their edges, CR LF split across
// one, long lines and none at all, from every start.
TEST(Reader, LineEndIsTheFirstEndByItsDefinition) {
  std::uint32_t seed = 7;
  for (int trial = 0; trial < 60; ++trial) {
    const int size = trial < 20 ? 1 + trial * 37 : 200 + (trial - 20) * 190;
    std::string text(static_cast<size_t>(size), 'a');
    for (char& c : text) {
      seed = seed * 1664525u + 1013904223u;
      const unsigned r = (seed >> 16) % (trial % 3 == 0 ? 4000u : 60u);
      c = r == 0 ? '\n' : r == 1 ? '\r' : 'a';
    }
    for (int start = 0; start < size; start += 1 + start / 3) {
      for (const int stop : {size, size - 1, start + 1}) {
        if (stop <= start) continue;
        const char* s = text.data();
        EXPECT_EQ(line_end(s + start, s + stop), line_end_by_bytes(s + start, s + stop))
            << "trial " << trial << " start " << start << " stop " << stop;
      }
    }
  }
}

}  // namespace
}  // namespace tricrux
