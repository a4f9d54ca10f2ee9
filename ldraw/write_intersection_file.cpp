// The intersection file: its header, one edge line per segment that the condensing kept, its end.
#include "ldraw/ldraw.h"

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tricrux {

void write_header(FILE* out, const char* title, const char* file1, const char* file2,
                  const char* file_out) {
  // The paths are data, never part of a format: a '%' in a name is written as typed, and a line
  // feed in one cannot write a line of its own.
  std::fputs("0 ", out);
  std::fputs(title, out);
  std::fputc(' ', out);
  write_escaped(out, file1);
  std::fputc(' ', out);
  write_escaped(out, file2);
  std::fputs("\n0 Name: ", out);
  write_escaped(out, file_out);
  std::fputs("\n0 Author: Dovrin's Tricrux\n0\n", out);
}

int write_intersection_file(FILE* out, const char* file1, const char* file2,
                            const char* file_out, const SegmentTable& segments) {
  write_header(out, "Intersection", file1, file2, file_out);
  const int written = write_edge_lines(out, segments);
  std::fputs("0\n", out);
  return written;
}

int write_edge_lines(FILE* out, const SegmentTable& segments) {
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
  return written;
}

namespace {

// The text of numbers already written, by their bits: a model's faces share their corners, so
// most of a file's numbers come again, and the text of a number is a function of its bits alone
// (and of the form). A table of kMemo places, each the last number that fell there.
constexpr int kMemo = 4096;
constexpr int kMemoText = 24;  // the longest shortest form; longer text is not kept

struct MemoPlace {
  std::uint64_t bits;
  unsigned char form;    // 0: free, 1: shortest, 2: six decimals
  unsigned char length;
  char text[kMemoText];
};

char* memo_number(std::vector<MemoPlace>& memo, char* at, char* end, double v, bool fixed) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::uint64_t h = bits * 0x9E3779B97F4A7C15ull;
  MemoPlace& place = memo[static_cast<size_t>((h >> 40) & (kMemo - 1))];
  const unsigned char form = fixed ? 2 : 1;
  if (place.form == form && place.bits == bits) {
    std::memcpy(at, place.text, place.length);
    return at + place.length;
  }
  char* const after = fixed ? format_coordinate(at, end, v) : write_shortest_by_c(at, end, v);
  if (after - at <= kMemoText) {
    place.bits = bits, place.form = form, place.length = static_cast<unsigned char>(after - at);
    std::memcpy(place.text, at, place.length);
  }
  return after;
}

}  // namespace

void write_face_lines(FILE* out, const FaceLine* faces, int count) {
  std::vector<MemoPlace> memo(kMemo, MemoPlace{0, 0, 0, {}});
  // A colour token and twelve numbers, each at most 24 characters in the shortest form, or
  // kMaxCoordinateText as "%f" writes them.
  constexpr int kLongestLine = 2 + kMaxColourToken + 12 * (1 + kMaxCoordinateText) + 2;
  static_assert(kLongestLine < kTextBlock, "a line fits a block");
  TextBlock block;
  block.out = out;
  block.used = 0;
  for (int i = 0; i < count; ++i) {
    const FaceLine& f = faces[i];
    char* at = text_room(block, kLongestLine);
    char* const end = at + kLongestLine;
    *at++ = f.corners == 4 ? '4' : '3';
    *at++ = ' ';
    const size_t colour = std::strlen(f.colour);
    std::memcpy(at, f.colour, colour);
    at += colour;
    for (int c = 0; c < f.corners; ++c) {
      for (double v : {f.p[c].x, f.p[c].y, f.p[c].z}) {
        *at++ = ' ';
        at = memo_number(memo, at, end, v, f.fixed);
      }
    }
    *at++ = '\n';
    text_written(block, at);
  }
  flush_text(block);
}

}  // namespace tricrux
