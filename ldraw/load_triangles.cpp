// The cutter's reading of a model. Each line is converted at most twice: a "%d" probe of its
// type, then the whole line for types 3 and 4 (read_numbers.cpp). How many fields a conversion
// filled is not examined: a short line still counts, with the coordinates it does not supply
// left at 0.
#include "ldraw/ldraw.h"

#include <cstdio>

namespace tricrux {

bool load_triangles(FILE* in, TriangleTable& table, ReadTally& tally) {
  table.count = 0;
  tally = ReadTally{};

  LineReader reader;
  start_lines(reader, in);
  char line[kLineBuffer];
  bool full = false;
  while (read_line(reader, line) > 0) {
    const int line_type = scan_line_type(line);
    if (line_type == 1) ++tally.references;
    if (line_type != 3 && line_type != 4) continue;
    // Nothing of a line that does not fit whole is stored. Past a full table the rest of the
    // file is only counted, for the caller's note of how many it holds.
    const int adds = line_type == 3 ? 1 : 2;
    tally.triangles += adds;
    if (full) continue;
    if (table.count + adds > table.capacity) {
      full = true;
      continue;
    }
    // The fields a short or broken line does not supply stay 0.
    double c[12] = {};
    scan_face(line, line_type == 3 ? 9 : 12, c);
    Triangle& first = table.triangles[table.count];
    first = Triangle{{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, {c[6], c[7], c[8]}};
    if (line_type == 4) {
      // Both halves share the diagonal from point 1 to point 3.
      table.triangles[table.count + 1] = Triangle{first.V0, first.V2, {c[9], c[10], c[11]}};
    }
    table.count += adds;
  }

  return !full;
}

}  // namespace tricrux
