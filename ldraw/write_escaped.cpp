// Names from the command line written into a file's header: as typed, but for the bytes that
// could end the header's line or start another.
#include "ldraw/ldraw.h"

#include <cstdio>

namespace tricrux {

void write_escaped(FILE* out, const char* text) {
  const char* run = text;  // the bytes not yet written, written a run at a time
  for (const char* c = text;; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte != 0 && byte >= 0x20 && byte != 0x7F) continue;
    std::fwrite(run, 1, static_cast<size_t>(c - run), out);
    if (byte == 0) return;
    const char hex[] = "0123456789ABCDEF";
    const char escape[4] = {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    std::fwrite(escape, 1, sizeof escape, out);
    run = c + 1;
  }
}

}  // namespace tricrux
