// The one block that the stages with large work tables place them in, one stage at a time.
#include "geometry/geometry.h"

#include "system/system.h"

#include <cstdint>
#include <cstdlib>

namespace tricrux {

void* work_memory(std::size_t bytes) {
  // On a cache line: more than any table placed here needs (they hold doubles and ints).
  alignas(64) static unsigned char static_block[kWorkBytes];
  // The large block kept for later calls: as large_block gave it and its bytes, its first cache
  // line, the bytes from there.
  static void* heap_raw = nullptr;
  static std::size_t raw_bytes = 0;
  static unsigned char* heap_block = nullptr;
  static std::size_t heap_bytes = 0;
  if (bytes <= kWorkBytes) return static_block;
  if (bytes <= heap_bytes) return heap_block;
  free_large_block(heap_raw, raw_bytes);
  heap_raw = nullptr, raw_bytes = 0, heap_block = nullptr, heap_bytes = 0;
  // Placed on a cache line by hand: not every platform's C library has aligned_alloc.
  if (bytes > static_cast<std::size_t>(-1) - 64) return nullptr;
  heap_raw = large_block(bytes + 64);
  if (!heap_raw) return nullptr;
  raw_bytes = bytes + 64;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(heap_raw);
  heap_block = static_cast<unsigned char*>(heap_raw) + (64 - start % 64);
  heap_bytes = bytes;
  return heap_block;
}

}  // namespace tricrux
