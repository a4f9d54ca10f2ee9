// The pair test over arbitrary doubles, checking its output contract:
// - nothing written: result 0 (a plane rejection);
// - coplanar_flag 1: seg_p and seg_q not written;
// - coplanar_flag 0 and result 0: seg_p and seg_q not written;
// - coplanar_flag 0 and result 1: both written, and for bounded finite input seg_p's coordinate
//   number axis (where the planes' common line is longest) is at most seg_q's.
#include "geometry/geometry.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tricrux {
namespace {

// A signalling-NaN pattern no IEEE operation produces (results are quiet NaNs).
constexpr std::uint64_t kSentinelBits = 0x7ff0000000c0ffeeULL;

double sentinel() {
  double d;
  std::memcpy(&d, &kSentinelBits, sizeof d);
  return d;
}

bool is_sentinel(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b == kSentinelBits;
}

bool untouched(const Vec3& v) { return is_sentinel(v.x) && is_sentinel(v.y) && is_sentinel(v.z); }
bool written(const Vec3& v) { return !is_sentinel(v.x) && !is_sentinel(v.y) && !is_sentinel(v.z); }

int axis_of(const Vec3 (&p)[6]) {
  const Vec3 na = cross(sub(p[1], p[0]), sub(p[2], p[0]));
  const Vec3 nb = cross(sub(p[4], p[3]), sub(p[5], p[3]));
  const Vec3 d = cross(na, nb);
  int axis = 0;
  double largest = std::fabs(d.x);
  if (std::fabs(d.y) > largest) axis = 1, largest = std::fabs(d.y);
  if (std::fabs(d.z) > largest) axis = 2;
  return axis;
}

}  // namespace
}  // namespace tricrux

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  if (size < 18 * sizeof(double)) return 0;
  Vec3 p[6];
  std::memcpy(p, data, sizeof p);
  // Small integers in the high bytes make exact contacts and coplanar pairs common.
  if (size > sizeof p && (data[sizeof p] & 1)) {
    for (Vec3& v : p) v = Vec3{std::fmod(std::trunc(v.x), 5.0), std::fmod(std::trunc(v.y), 5.0),
                               std::fmod(std::trunc(v.z), 5.0)};
  }
  for (const Vec3& v : p) {  // the sentinel is not an input
    if (is_sentinel(v.x) || is_sentinel(v.y) || is_sentinel(v.z)) return 0;
  }
  int flag = -5;
  const Vec3 s = {sentinel(), sentinel(), sentinel()};
  Vec3 seg_p = s, seg_q = s;
  const int result =
      tri_tri_intersect_with_isectline(p[0], p[1], p[2], p[3], p[4], p[5], flag, seg_p, seg_q);
  if (result != 0 && result != 1) std::abort();
  if (flag == -5) {
    if (result != 0 || !untouched(seg_p) || !untouched(seg_q)) std::abort();
    return 0;
  }
  if (flag != 0 && flag != 1) std::abort();
  if (flag == 1 || result == 0) {
    if (!untouched(seg_p) || !untouched(seg_q)) std::abort();
    return 0;
  }
  if (!written(seg_p) || !written(seg_q)) std::abort();
  bool bounded = true;
  for (const Vec3& v : p) bounded = bounded && std::fabs(v.x) <= 1e30 && std::fabs(v.y) <= 1e30 &&
                                    std::fabs(v.z) <= 1e30;
  if (bounded) {
    const int axis = axis_of(p);
    if (!(coord(seg_p, axis) <= coord(seg_q, axis))) std::abort();
  }
  return 0;
}
