// One block for the work tables of the stages of this room, which never live at the same time.
#include "segments/segments.h"

namespace tricrux {

namespace {

// On a cache line: more than any table placed here needs (they hold doubles and ints).
alignas(64) unsigned char g_work_memory[kWorkBytes];

}  // namespace

void* shared_work_memory() { return g_work_memory; }

}  // namespace tricrux
