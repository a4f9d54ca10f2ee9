// The LDraw reader. Each line is converted at most twice: a "%d" probe of its type, then the
// whole line for types 3 and 4. How many fields a conversion filled is not examined: a short
// line still counts, with the coordinates it does not supply left at 0.
#include "ldraw/ldraw.h"

namespace tricrux {

namespace {

// After the line type comes the colour, a token of any form (decimal, or a direct colour such as
// 0x2FF0000) that is skipped. The white space between type and colour is required, so a type
// written "3.0" converts nothing beyond its 3.
constexpr const char* kTriangleFormat =
    "%d%*[ \t\n\v\f\r]%*s %lf %lf %lf %lf %lf %lf %lf %lf %lf";
constexpr const char* kQuadFormat =
    "%d%*[ \t\n\v\f\r]%*s %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf";

}  // namespace

int read_line(FILE* in, char (&buffer)[kLineBuffer]) {
  // Read byte by byte rather than with fgets: fgets cannot tell a NUL inside a line from the end
  // of what it read, and the overlong-line test must count the bytes actually read.
  int length = 0;
  int c = 0;
  while (length < kLineBuffer - 1 && (c = getc_unlocked(in)) != EOF) {
    buffer[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[length] = '\0';
  if (length == kLineBuffer - 1 && buffer[length - 1] != '\n') {
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
    }
  }
  return length;
}

bool load_triangles(FILE* in, int file_number, TriangleTable& table) {
  std::printf("\nRead file %d...\n", file_number);
  table.count = 0;

  char line[kLineBuffer];
  while (read_line(in, line) > 0) {
    int line_type = -1;
    std::sscanf(line, "%d", &line_type);
    if (line_type != 3 && line_type != 4) continue;
    // Nothing of a line that does not fit whole is stored.
    const int adds = line_type == 3 ? 1 : 2;
    if (table.count + adds > kMaxTriangles) {
      std::printf("Too many triangles in file %d\n", file_number);
      return false;
    }
    Triangle& first = table.triangles[table.count];
    first = Triangle{};
    if (line_type == 3) {
      std::sscanf(line, kTriangleFormat, &line_type, &first.V0.x, &first.V0.y, &first.V0.z,
                  &first.V1.x, &first.V1.y, &first.V1.z, &first.V2.x, &first.V2.y, &first.V2.z);
    } else {
      Triangle& second = table.triangles[table.count + 1];
      second = Triangle{};
      std::sscanf(line, kQuadFormat, &line_type, &first.V0.x, &first.V0.y, &first.V0.z,
                  &first.V1.x, &first.V1.y, &first.V1.z, &first.V2.x, &first.V2.y, &first.V2.z,
                  &second.V2.x, &second.V2.y, &second.V2.z);
      // Both halves share the diagonal from point 1 to point 3.
      second.V0 = first.V0;
      second.V1 = first.V2;
    }
    table.count += adds;
  }

  std::printf("%d triangles in file %d\n", table.count, file_number);
  return true;
}

}  // namespace tricrux
