// Blocks for large tables: every byte there and zero, whole huge pages on Linux, and a vector
// that keeps its contents through them.
#include "system/system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tricrux {
namespace {

// The sizes lie on both sides of kLargeBlockBytes, and 3 MiB + 5 is no multiple of 2 MiB while 4
// MiB is exactly two.
TEST(LargeBlock, EveryByteIsZeroAndWritable) {
  for (const std::size_t bytes : {std::size_t{100}, kLargeBlockBytes - 1, kLargeBlockBytes,
                                  (std::size_t{3} << 20) + 5, std::size_t{4} << 20}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<unsigned char*>(large_block(bytes));
    ASSERT_NE(block, nullptr);
    if (bytes >= kLargeBlockBytes) {
      // Mapped pages are zero; the heap's need not be.
      std::size_t nonzero = 0;
      for (std::size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
      EXPECT_EQ(nonzero, 0u);
#if defined(__linux__)
      // A 2 MiB huge page can back only a range that starts on a 2 MiB boundary.
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u);
#endif
    }
    // Filling comes after the zero check, which it would spoil, and reaches the last byte asked
    // for.
    std::memset(block, 0xa5, bytes);
    EXPECT_EQ(block[0], 0xa5);
    EXPECT_EQ(block[bytes - 1], 0xa5);
    free_large_block(block, bytes);
  }
}

TEST(LargeBlock, TooLargeIsNull) {
  EXPECT_EQ(large_block(static_cast<std::size_t>(-1)), nullptr);
  // The largest size would wrap to a small one if rounded up to whole pages; half of it would not
  // wrap, yet is still too large to serve.
  EXPECT_EQ(large_block(static_cast<std::size_t>(-1) / 2), nullptr);
}

// Several blocks at once stay apart.
TEST(LargeBlock, BlocksDoNotOverlap) {
  const std::size_t bytes = (std::size_t{5} << 20) / 2;
  unsigned char* blocks[3];
  for (int k = 0; k < 3; ++k) {
    blocks[k] = static_cast<unsigned char*>(large_block(bytes));
    ASSERT_NE(blocks[k], nullptr);
    std::memset(blocks[k], k + 1, bytes);
  }
  // Read back only once all three are filled with 1, 2 and 3, so that a later block reaching over
  // an earlier one's first or last byte shows.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(blocks[k][0], k + 1);
    EXPECT_EQ(blocks[k][bytes - 1], k + 1);
    free_large_block(blocks[k], bytes);
  }
}

// 72 bytes each: 40000 take 2,880,000 bytes, 60000 take 4,320,000 and 100 take 7,200.
struct Nine {
  double v[9];
};

TEST(LargeBlock, VectorKeepsItsContentsAsItGrowsAndShrinks) {
  std::vector<Nine, LargeBlocks<Nine>> table;
  for (int i = 0; i < 40000; ++i) table.push_back(Nine{{double(i), 0, 0, 0, 0, 0, 0, 0, -double(i)}});
  table.resize(60000);
  for (int i = 40000; i < 60000; ++i) EXPECT_EQ(table[i].v[0], 0.0);
  table.resize(100);
  // resize alone keeps the capacity; this asks for the move to a smaller block.
  table.shrink_to_fit();
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(table[i].v[0], i);
    EXPECT_EQ(table[i].v[8], -i);
  }
  std::vector<Nine, LargeBlocks<Nine>> copy = table;
  EXPECT_EQ(copy.size(), 100u);
  EXPECT_EQ(copy[99].v[8], -99.0);
}

}  // namespace
}  // namespace tricrux
