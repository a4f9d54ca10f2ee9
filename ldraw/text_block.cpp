// Lines gathered in a block and handed to the stream when the block is full: one call per few
// thousand bytes instead of one per line.
#include "ldraw/ldraw.h"

#include <cstdio>

namespace tricrux {

char* text_room(TextBlock& block, int room) {
  if (kTextBlock - block.used < room) flush_text(block);
  return block.bytes + block.used;
}

void flush_text(TextBlock& block) {
  if (block.used > 0) std::fwrite(block.bytes, 1, static_cast<size_t>(block.used), block.out);
  block.used = 0;
}

}  // namespace tricrux
