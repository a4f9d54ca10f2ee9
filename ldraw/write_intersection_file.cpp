#include "ldraw/ldraw.h"

namespace tricrux {

void write_intersection_file(FILE* out, const char* file1, const char* file2,
                             const char* file_out, const SegmentTable& segments) {
  std::printf("Writing output file\n");
  // The paths are arguments, never part of a format: a '%' in a name is written as typed.
  std::fprintf(out, "0 Intersection %s %s\n", file1, file2);
  std::fprintf(out, "0 Name: %s\n", file_out);
  std::fputs("0 Author: Dovrin's Tricrux\n0\n", out);

  int written = 0;
  for (int i = 0; i < segments.count; ++i) {
    if (segments.direction_class[i] < 0) continue;  // merged into an earlier segment
    const Segment& s = segments.segments[i];
    std::fprintf(out, "2 24 %f %f %f %f %f %f\n", s.P.x, s.P.y, s.P.z, s.Q.x, s.Q.y, s.Q.z);
    ++written;
  }
  std::printf("%d line(s) written\n", written);
  std::fputs("0\n", out);
}

}  // namespace tricrux
