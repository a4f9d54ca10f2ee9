// LDraw files: reading the triangles of one model file, writing the intersection file.
//
// Contract of this room:
// - Streams are opened and closed by the caller; these functions only read or write them.
// - Only lines of type 3 (a triangle) and 4 (a quadrilateral, split into two triangles) are
//   taken, in the file's own coordinates; references (type 1) are not followed.
// - Numbers are converted and printed with C stdio in the "C" locale (the program never calls
//   setlocale), so files read and write the same everywhere.
#pragma once

#include "geometry/geometry.h"

#include <cstdint>
#include <cstdio>

namespace tricrux {

constexpr int kLineBuffer = 1024;  // one read takes at most kLineBuffer - 1 characters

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

// Converts the plain decimal number [first, last) (sign, digits, point, exponent; ended by white
// space or the line's end) to the double that glibc's "%lf" gives it: the exact value, correctly
// rounded. With glibc that is strtod, which "%lf" calls; where the C library rounds otherwise
// (MinGW's), std::from_chars, which rounds correctly. False when the text is not such a number.
bool convert_long_number(const char* first, const char* last, double& value);

// mantissa * 10^exponent correctly rounded (to nearest, ties to even), as strtod gives it, for
// exponents from -27 to 27 and a mantissa that is not 0; false, writing nothing, otherwise.
bool decimal_to_double(std::uint64_t mantissa, int exponent, double& value);

// The same conversion by sscanf alone: the definition that scan_face is tested against.
void scan_face_with_sscanf(const char* line, int numbers, double* coords);

// Reads the triangles of in into table: one per line of type 3, two per line of type 4, points
// (1,2,3) then (1,3,4). A line of type 3 or 4 counts even when some of its coordinates do not
// convert; those stay 0. Prints "Read file N..." and, at the end, "<count> triangles in file N".
// Returns false, after printing "Too many triangles in file N", when the file holds more than
// kMaxTriangles triangles. A read error ends the file like its end: check ferror(in) afterwards.
bool load_triangles(FILE* in, int file_number, TriangleTable& table);

// Longest text of one coordinate: a sign, 309 digits, the point and six decimals.
constexpr int kMaxCoordinateText = 1 + 309 + 1 + 6;

// Writes v into [at, end) (room for kMaxCoordinateText) as printf's "%f" writes it with glibc:
// six decimals, rounded to nearest with ties to even on the exact value, and nan, -nan, inf,
// -inf for the non-finite values. Returns the end of what it wrote.
char* format_coordinate(char* at, char* end, double v);

// Writes the header naming the three command-line texts (as data, character for character), one
// "2 24 x y z x y z" edge line per segment whose direction class is 0 or more, and the end line.
// Prints "Writing output file" and "<n> line(s) written". Write errors are left for the caller to
// find with ferror / fclose.
void write_intersection_file(FILE* out, const char* file1, const char* file2,
                             const char* file_out, const SegmentTable& segments);

}  // namespace tricrux
