// The lines of a stream, a block at a time: LF, CR LF and a lone CR each end a line, a byte order
// mark at the start is skipped, and a line too long for one read is cut there, its rest skipped.
#include "ldraw/ldraw.h"

#include <cstring>

namespace tricrux {

namespace {

// Refills the block when it is used up; false at the end of the stream or on a read error.
bool fill(LineReader& r) {
  if (r.at < r.size) return true;
  r.at = 0;
  r.size = static_cast<int>(std::fread(r.block, 1, sizeof r.block, r.in));
  return r.size > 0;
}

// Takes the LF of a CR LF whose CR ended the last line (at the end of what was then in hand).
void skip_lf_after_cr(LineReader& r) {
  if (r.after_cr && fill(r) && r.block[r.at] == '\n') ++r.at;
  r.after_cr = false;
}

}  // namespace

// Looked for in windows that double in size: a search for the LF alone through the whole rest
// would pass over every later line of a file whose lines end in lone CRs, once for each of them,
// a time that grows with the square of the file. In windows each byte up to the end found is
// looked at twice at most, and the bytes past it fewer than the line's own (or the first
// window's): linear in the line, whatever mix of ends the file has.
const char* line_end(const char* start, const char* stop) {
  size_t window = 256;
  for (const char* at = start; at < stop; at += window, window *= 2) {
    const size_t left = static_cast<size_t>(stop - at);
    const size_t size = left < window ? left : window;
    const char* newline = static_cast<const char*>(std::memchr(at, '\n', size));
    const size_t before = newline ? static_cast<size_t>(newline - at) : size;
    const char* cr = static_cast<const char*>(std::memchr(at, '\r', before));
    if (cr) return cr + 1 < stop && cr[1] == '\n' ? cr + 1 : cr;  // CR LF ends at its LF
    if (newline) return newline;
    if (left <= window) break;
  }
  return nullptr;
}

void start_lines(LineReader& reader, FILE* in) {
  reader.in = in;
  reader.at = 0;
  reader.size = 0;
  reader.at_start = true;
  reader.after_cr = false;
}

int read_line(LineReader& r, char (&buffer)[kLineBuffer]) {
  if (r.at_start) {
    r.at_start = false;
    // fread fills the block unless the stream ends first: a mark is never split.
    if (fill(r) && r.size - r.at >= 3 && std::memcmp(r.block + r.at, kByteOrderMark, 3) == 0)
      r.at += 3;
  }
  skip_lf_after_cr(r);
  // Lines are cut at line ends, not at NULs: a NUL inside a line is a byte of it, and the
  // overlong-line rule counts the bytes actually read.
  int length = 0;
  bool ended = false;
  while (!ended && length < kLineBuffer - 1 && fill(r)) {
    const int room = kLineBuffer - 1 - length;
    const int available = r.size - r.at < room ? r.size - r.at : room;
    const char* start = r.block + r.at;
    const char* end = line_end(start, start + available);
    const int take = end ? static_cast<int>(end - start) + 1 : available;
    std::memcpy(buffer + length, start, take);
    length += take;
    r.at += take;
    ended = end != nullptr;
    r.after_cr = ended && *end == '\r';
  }
  buffer[length] = '\0';
  if (!ended && length == kLineBuffer - 1) {
    while (fill(r)) {  // the rest of an overlong line, through its line end
      const char* start = r.block + r.at;
      const char* end = line_end(start, r.block + r.size);
      if (end) {
        r.at += static_cast<int>(end - start) + 1;
        r.after_cr = *end == '\r';
        break;
      }
      r.at = r.size;
    }
  }
  return length;
}

}  // namespace tricrux
