// The splitting of a face along segments of a cut, over arbitrary doubles: no crash and no
// endless loop whatever the points (NaN, infinite, huge, on one line), and where the face and the
// segments are finite and modest, pieces that cover the face (their areas add up to its own) and
// turn as it does. The input is the face's three points and up to 16 segments, as little-endian
// doubles; with the last byte's low bit the points are made small integers and halves, so that
// exact contacts, shared lines and corners are common.
#include "trim/trim.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  constexpr std::size_t kPoint = 3 * sizeof(double);
  if (size < 5 * kPoint + 1) return 0;
  std::vector<Vec3> points((size - 1) / kPoint > 35 ? 35 : (size - 1) / kPoint);
  std::memcpy(points.data(), data, points.size() * kPoint);
  if (data[size - 1] & 1) {
    for (Vec3& v : points) {
      v = Vec3{std::fmod(std::trunc(v.x * 2), 17.0) / 2, std::fmod(std::trunc(v.y * 2), 17.0) / 2,
               std::fmod(std::trunc(v.z * 2), 3.0) / 2};
    }
  }
  const Triangle face = {points[0], points[1], points[2]};
  std::vector<Segment> cut;
  for (std::size_t k = 3; k + 1 < points.size(); k += 2) cut.push_back(Segment{points[k], points[k + 1]});
  std::vector<Triangle> pieces;
  std::vector<unsigned char> along;
  split_face(face, cut.data(), static_cast<int>(cut.size()), pieces, &along);
  if (pieces.empty() || along.size() != pieces.size()) std::abort();
  // The checks where every number is finite and of a modest size.
  bool modest = true;
  for (const Vec3& v : points) {
    modest = modest && std::fabs(v.x) < 1e6 && std::fabs(v.y) < 1e6 && std::fabs(v.z) < 1e6;
  }
  if (!modest) return 0;
  const auto normal = [](const Triangle& t) { return cross(sub(t.V1, t.V0), sub(t.V2, t.V0)); };
  const Vec3 n = normal(face);
  const double face_area = std::sqrt(dot(n, n));
  if (!(face_area > 1e-3)) return 0;
  double total = 0;
  for (const Triangle& p : pieces) {
    const Vec3 m = normal(p);
    total += std::sqrt(dot(m, m));
    if (pieces.size() > 1 && dot(m, n) < -1e-9 * face_area) std::abort();  // turned over
  }
  if (std::fabs(total - face_area) > 1e-6 * face_area + 1e-9) std::abort();  // not covered
  return 0;
}
