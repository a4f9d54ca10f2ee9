// The sweep's kernels built for the target's own vector width: two lanes on plain x86-64 (SSE2)
// and 64-bit ARM, four with -march=native on an AVX machine.
#include "sweep/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tricrux {

namespace {

#include "sweep/kernels.inc"

constexpr SweepKernels kBuiltKernels = kernels_of_this_width("built");

}  // namespace

const SweepKernels& built_kernels() { return kBuiltKernels; }

}  // namespace tricrux
