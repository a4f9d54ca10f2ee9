// Which kernel tables this machine runs, and the one the sweep takes: chosen once, since every
// table gives the same answer and the program has one thread.
#include "sweep/sweep.h"

namespace tricrux {

// kernels_built.cpp, and kernels_avx2.cpp where the build has it (null where this machine
// lacks AVX2).
const SweepKernels& built_kernels();
#if defined(TRICRUX_AVX2_KERNELS)
const SweepKernels* avx2_kernels();
#else
static const SweepKernels* avx2_kernels() { return nullptr; }
#endif

int runnable_kernels(const SweepKernels* (&tables)[kMaxKernelTables]) {
  int n = 0;
  tables[n++] = &built_kernels();
  if (const SweepKernels* avx2 = avx2_kernels()) tables[n++] = avx2;
  return n;
}

const SweepKernels& chosen_kernels() {
  static const SweepKernels* chosen = nullptr;
  if (!chosen) {
    const SweepKernels* tables[kMaxKernelTables];
    chosen = tables[runnable_kernels(tables) - 1];
  }
  return *chosen;
}

}  // namespace tricrux
