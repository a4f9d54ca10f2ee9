// LDraw text, as both programs read and write it: lines, numbers in and out, the cutter's
// reading of a model's triangles and its writing of the intersection file.
//
// Contract of this room:
// - Streams are opened and closed by the caller; these functions only read or write them.
// - A number read is the double that C's conversion gives its text ("%lf", strtod: correctly
//   rounded, in the "C" locale, which the programs never change); a number written is C's "%f"
//   (six decimals) or the shortest text that reads back as the same double (std::to_chars). The
//   fast paths give exactly those results on every platform, proved beside them; the C or C++
//   library's own routines are called only for the rare rest, by whichever of them rounds
//   correctly on the platform (long_decimal_c/_cxx.cpp, shortest_c/_cxx.cpp).
// - The cutter takes only lines of type 3 (a triangle) and 4 (a quadrilateral, split into two
//   triangles), in the file's own coordinates; references (type 1) are counted, not followed.
// - Nothing is printed: what was read or written is returned.
#pragma once

#include "geometry/geometry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tricrux {

constexpr int kReadBlock = 8192;  // bytes taken from the stream at a time

// The lines of a stream, read in blocks rather than a call per byte. Streams are read as bytes
// (opened "rb"), so every platform reads the same lines from the same bytes: a line ends at a
// newline (LF), a carriage return and a newline (CR LF, the CR then white space like any other),
// or a carriage return alone (CR, as old Mac files end lines); a Ctrl-Z is a byte like any other;
// a UTF-8 byte order mark at the start of the stream is not part of its first line.
struct LineReader {
  FILE* in;
  char block[kReadBlock];
  int at, size;     // the unread bytes are block[at .. size - 1]
  bool at_start;    // nothing read yet: a byte order mark may come first
  bool after_cr;    // the last line ended with a CR that may be the first half of a CR LF
};

// The first line end in [start, stop): a pointer to its LF or to a lone CR, or nullptr when there
// is none. A CR right before the LF is part of a CR LF end: the LF is found.
const char* line_end(const char* start, const char* stop);

// The UTF-8 byte order mark that some editors put at the start of a text file.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Starts reading in from its current position.
void start_lines(LineReader& reader, FILE* in);

// Reads the next line into buffer (at most kLineBuffer - 1 bytes, its line end kept when it
// fits) and terminates it with a NUL. The rest of a line too long for one read is skipped
// through its line end, so no piece of a line is ever taken as a line of its own.
// Returns the number of bytes stored (NUL bytes inside the line included); 0 at the end of the
// file or on a read error.
int read_line(LineReader& reader, char (&buffer)[kLineBuffer]);

// The line type as "%d" reads it from the start of line (white space skipped), or -1 when the
// line does not begin with a decimal integer.
int scan_line_type(const char* line);

// Converts a line of type 3 (numbers = 9) or 4 (numbers = 12) as sscanf does with the format
// "%d" + white space + "%*s" (the colour, skipped) + numbers times " %lf": coords[0 ..] get the
// coordinates in order; the fields after the first that does not convert keep their value.
// Plain lines are converted directly, the others by sscanf itself, with the same result.
void scan_face(const char* line, int numbers, double* coords);

// The direct part of scan_face: the same conversion for a line whose fields read are all plain
// numbers (or that ends before them); false, writing nothing, for any other line.
bool scan_face_directly(const char* line, int numbers, double* coords);

// White space as C's conversions take it: ' ', '\t', '\n', '\v', '\f', '\r'.
inline bool is_space(char c) { return c == ' ' || static_cast<unsigned char>(c - '\t') < 5; }

// The next token of the line [at, end), white space before it passed over, or an empty one at
// the line's end; at is left past it.
inline std::string_view next_token(const char*& at, const char* end) {
  while (at < end && is_space(*at)) ++at;
  const char* start = at;
  while (at < end && !is_space(*at)) ++at;
  return std::string_view(start, static_cast<size_t>(at - start));
}

// The decimal number at p, [+-]digits[.digits][(e|E)[+-]digits] or [+-].digits[...], ended by
// white space or a NUL: writes the double that strtod and "%lf" give it (to nearest, ties to
// even; past the range of a double, infinity or zero with its sign, as glibc gives them) and
// returns where it ends; nullptr, writing nothing, for any other text (hexadecimal, inf, nan, a
// number run into a letter).
const char* read_decimal(const char* p, double& value);

// The flattener's number: the whole of [first, last) one number as strtod reads it (a decimal as
// read_decimal reads it; another form, such as hexadecimal, through the C library), finite, and
// not a nonzero decimal too small for a double (strtod's range error); a leading '+' is taken.
// False for anything else.
bool read_number_token(const char* first, const char* last, double& value);

// mantissa * 10^exponent correctly rounded (to nearest, ties to even), as strtod gives it, for
// exponents from -27 to 27 and a mantissa that is not 0; false, writing nothing, otherwise.
bool decimal_to_double(std::uint64_t mantissa, int exponent, double& value);

// The C or C++ library's conversions, for the numbers that the fast paths leave: the plain decimal
// text [first, last) read as glibc's strtod reads it (false when it is not one); and the shortest
// text that reads back as v, as std::to_chars writes it (end when there is no room).
bool library_decimal(const char* first, const char* last, double& value);
char* library_shortest(char* at, char* end, double v);

// The same two by C's strtod and printf alone, on every platform, so that they are tested against
// the C++ library's own (shortest_c.cpp and long_decimal_c.cpp use them).
constexpr int kShortestRoom = 32;  // the longest shortest form: "-2.2250738585072014e-308"
bool decimal_by_strtod(const char* first, const char* last, double& value);
char* shortest_by_printf(char* at, char* end, double v);

// The same conversion by sscanf alone: the definition that scan_face is tested against.
void scan_face_with_sscanf(const char* line, int numbers, double* coords);

// What load_triangles saw of a file beyond the triangles it stored.
struct ReadTally {
  long long references;  // lines of type 1, which are not followed
  long long triangles;   // every triangle the file holds, those past a full table too
};

// Reads the triangles of in into table: one per line of type 3, two per line of type 4, points
// (1,2,3) then (1,3,4). A line of type 3 or 4 counts even when some of its coordinates do not
// convert; those stay 0. Prints nothing. Returns false when the file holds more triangles than
// table.capacity; the rest of the file is then read for tally alone. A read error ends the file
// like its end: check ferror(in) afterwards.
bool load_triangles(FILE* in, TriangleTable& table, ReadTally& tally);

// "00", "01", .. "99": two digits a step halve the chain of dependent divisions of a writer.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

// The digits of n, at least width of them (leading zeros), ending at end; returns their start.
// Two a step, from the table, while at least two are left to write.
inline char* put_digits(char* end, std::uint64_t n, int width) {
  while (n >= 100 || width > 2) {
    const char* pair = kDigitPairs.text + 2 * (n % 100);
    n /= 100;
    *--end = pair[1];
    *--end = pair[0];
    width -= 2;
  }
  do {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (--width > 0 || n != 0);
  return end;
}
char* put_digits(char* end, unsigned __int128 n, int width);

// Longest text of one coordinate: a sign, 309 digits, the point and six decimals.
constexpr int kMaxCoordinateText = 1 + 309 + 1 + 6;

// Writes v into [at, end) (room for kMaxCoordinateText) as printf's "%f" writes it with glibc:
// six decimals, rounded to nearest with ties to even on the exact value, and nan, -nan, inf,
// -inf for the non-finite values. Returns the end of what it wrote.
char* format_coordinate(char* at, char* end, double v);

// Writes v into [at, end) exactly as std::to_chars(at, end, v) does (the shortest decimal that
// reads back as v), faster for short decimals. Returns the end of what it wrote.
char* write_shortest(char* at, char* end, double v);
// The same text, with what the fast path leaves found by C's printf and strtod rather than the
// C++ library: for tricrux, which would otherwise map the C++ library's number code and the maths
// library into every run.
char* write_shortest_by_c(char* at, char* end, double v);

// Lines gathered and handed to a stream a block at a time, rather than a call per line.
constexpr int kTextBlock = 8192;
struct TextBlock {
  FILE* out;
  int used;
  char bytes[kTextBlock];
};

// Where to write at most room more bytes (room below kTextBlock), the block handed on first if it
// has not that much left; the caller then calls text_written with the end of what it wrote.
char* text_room(TextBlock& block, int room);
inline void text_written(TextBlock& block, const char* end) {
  block.used = static_cast<int>(end - block.bytes);
}
// Hands what the block holds to its stream. Write errors are left to ferror.
void flush_text(TextBlock& block);

// Writes text to out byte for byte, but for its control bytes (below 0x20, and 0x7F), each
// written as \xNN with two upper-case hexadecimal digits (a line feed as \x0A): a name in a
// header then never ends its line or begins another. Write errors are left to ferror.
void write_escaped(FILE* out, const char* text);

// Writes the header naming the three command-line texts (as data, character for character, but
// for control bytes, written as write_escaped writes them), one
// "2 24 x y z x y z" edge line per segment whose direction class is 0 or more, and the end line.
// Returns the number of edge lines written; prints nothing. Write errors are left for the caller
// to find with ferror / fclose.
int write_intersection_file(FILE* out, const char* file1, const char* file2,
                            const char* file_out, const SegmentTable& segments);

// The header of the files tricrux writes: "0 TITLE FILE1 FILE2", "0 Name: FILE_OUT", the author
// line and "0", each name as write_escaped writes it.
void write_header(FILE* out, const char* title, const char* file1, const char* file2,
                  const char* file_out);

// The edge lines of write_intersection_file alone, with no header and no end line; returns how
// many.
int write_edge_lines(FILE* out, const SegmentTable& segments);

// A face to write: a type 3 or 4 line of a colour token (at most kMaxColourToken bytes, written
// as it is) and its corners, its numbers in the shortest form or as "%f" writes them.
struct FaceLine {
  const char* colour;
  int corners;  // 3 or 4
  Vec3 p[4];
  bool fixed = false;
};

// Writes each face as "3 COLOUR x y z ..." or "4 ...", every number in its shortest form that
// reads back as the same double (write_shortest_by_c), as flattened files write them, or for a
// fixed face with six decimals, as the edge lines are written (format_coordinate). Write errors
// are left to ferror.
void write_face_lines(FILE* out, const FaceLine* faces, int count);

}  // namespace tricrux
