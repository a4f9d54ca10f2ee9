// The intersection file: its header, one edge line per segment that the condensing kept, its end.
#include "ldraw/ldraw.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tricrux {

void write_intersection_file(FILE* out, const char* file1, const char* file2,
                             const char* file_out, const SegmentTable& segments) {
  std::printf("Writing output file\n");
  // The paths are arguments, never part of a format: a '%' in a name is written as typed.
  std::fprintf(out, "0 Intersection %s %s\n", file1, file2);
  std::fprintf(out, "0 Name: %s\n", file_out);
  std::fputs("0 Author: Dovrin's Tricrux\n0\n", out);

  int written = 0;
  // The largest double prints with 309 digits before the point; a line of six such numbers fits.
  constexpr int kLongestLine = 6 * (kMaxCoordinateText + 1) + 8;
  static_assert(kLongestLine < kTextBlock, "a line fits a block");
  TextBlock block;
  block.out = out;
  block.used = 0;
  for (int i = 0; i < segments.count; ++i) {
    if (segments.direction_class[i] < 0) continue;  // merged into an earlier segment
    char* at = text_room(block, kLongestLine);
    char* const end = at + kLongestLine;
    const Segment& s = segments.segments[i];
    std::memcpy(at, "2 24", 4);
    at += 4;
    for (double v : {s.P.x, s.P.y, s.P.z, s.Q.x, s.Q.y, s.Q.z}) {
      *at++ = ' ';
      at = format_coordinate(at, end, v);
    }
    *at++ = '\n';
    text_written(block, at);
    ++written;
  }
  flush_text(block);
  std::printf("%d line(s) written\n", written);
  std::fputs("0\n", out);
}

}  // namespace tricrux
