// The one block that the stages with large work tables place them in, one stage at a time.
#include "geometry/geometry.h"

#include <cstdint>
#include <cstdlib>

namespace tricrux {

namespace {

// On a cache line: more than any table placed here needs (they hold doubles and ints).
alignas(64) unsigned char g_work_memory[kWorkBytes];

void* g_heap_raw = nullptr;     // as malloc gave it
unsigned char* g_heap_block = nullptr;  // its first cache line
std::size_t g_heap_bytes = 0;

}  // namespace

void* work_memory(std::size_t bytes) {
  if (bytes <= kWorkBytes) return g_work_memory;
  if (bytes <= g_heap_bytes) return g_heap_block;
  std::free(g_heap_raw);
  g_heap_raw = nullptr, g_heap_block = nullptr, g_heap_bytes = 0;
  // Placed on a cache line by hand: not every platform's C library has aligned_alloc.
  if (bytes > static_cast<std::size_t>(-1) - 64) return nullptr;
  g_heap_raw = std::malloc(bytes + 64);
  if (!g_heap_raw) return nullptr;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(g_heap_raw);
  g_heap_block = static_cast<unsigned char*>(g_heap_raw) + (64 - start % 64);
  g_heap_bytes = bytes;
  return g_heap_block;
}

}  // namespace tricrux
