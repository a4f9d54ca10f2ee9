// The one block that the stages with large work tables place them in, one stage at a time.
#include "geometry/geometry.h"

namespace tricrux {

namespace {

// On a cache line: more than any table placed here needs (they hold doubles and ints).
alignas(64) unsigned char g_work_memory[kWorkBytes];

}  // namespace

void* shared_work_memory() { return g_work_memory; }

}  // namespace tricrux
