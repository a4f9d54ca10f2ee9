// The sweep's kernels built for AVX2's four lanes, for the machines that have it. This file is
// compiled with -mavx2 and holds nothing but the kernels, so no AVX2 instruction reaches code
// that any other machine runs.
#include "sweep/sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <immintrin.h>

namespace tricrux {

namespace {

#include "sweep/kernels.inc"

constexpr SweepKernels kAvx2Kernels = kernels_of_this_width("avx2");

}  // namespace

const SweepKernels* avx2_kernels() {
  return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
}

}  // namespace tricrux
