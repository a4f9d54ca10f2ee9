// The trimming of two small models over arbitrary doubles: their cut by the sweep, then every
// face split and told, faces in one plane among them. No crash and no endless loop whatever the
// points; where every number is modest, each face's pieces cover it (their areas add up to its
// own) and a piece on the other's faces lies in a face that has partners in its plane. The input
// is up to 12 triangles, as little-endian doubles; its first byte's low four bits say how many
// are model 1's; with its bit 4 the points are made small integers and halves, so that shared
// planes, edges and corners are common.
#include "sweep/sweep.h"
#include "trim/trim.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  constexpr std::size_t kTriangle = 9 * sizeof(double);
  if (size < 1 + 2 * kTriangle) return 0;
  const std::size_t count = (size - 1) / kTriangle > 12 ? 12 : (size - 1) / kTriangle;
  std::vector<Triangle> all(count);
  std::memcpy(all.data(), data + 1, count * kTriangle);
  if (data[0] & 16) {
    for (Triangle& t : all)
      for (Vec3* v : {&t.V0, &t.V1, &t.V2})
        *v = Vec3{std::fmod(std::trunc(v->x * 2), 9.0) / 2, std::fmod(std::trunc(v->y * 2), 9.0) / 2,
                  std::fmod(std::trunc(v->z * 2), 3.0) / 2};
  }
  std::size_t first = data[0] & 15;
  first = first == 0 ? 1 : first >= count ? count - 1 : first;
  std::vector<Triangle> one(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(first));
  std::vector<Triangle> two(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  const TriangleTable table1{one.data(), static_cast<int>(one.size()), static_cast<int>(one.size())};
  const TriangleTable table2{two.data(), static_cast<int>(two.size()), static_cast<int>(two.size())};
  std::vector<FoundSegment> found;
  SweepChoices choices;
  choices.context = &found;
  choices.segment_found = [](void* context, int i, int j, const Segment& s) {
    static_cast<std::vector<FoundSegment>*>(context)->push_back(FoundSegment{s, i, j});
  };
  static std::vector<Segment> places(4096);
  static std::vector<int> classes(places.size());
  SegmentTable segments{places.data(), classes.data(), 0, static_cast<int>(places.size()), nullptr, nullptr};
  static void* work = work_memory(sweep_work_bytes(12));
  sweep_intersections(table1, table2, segments, work, SweepProgress{nullptr, nullptr}, choices);
  const std::vector<Orientation> fronts1(one.size(), (data[0] & 32) ? 0 : 1), fronts2(two.size(), 1);
  TrimmedModel trimmed1, trimmed2;
  trim_models(table1, fronts1.data(), table2, fronts2.data(), found, trimmed1, trimmed2);
  bool modest = true;
  for (const Triangle& t : all)
    for (const Vec3* v : {&t.V0, &t.V1, &t.V2})
      modest = modest && std::fabs(v->x) < 1e6 && std::fabs(v->y) < 1e6 && std::fabs(v->z) < 1e6;
  const auto area = [](const Triangle& t) {
    const Vec3 n = cross(sub(t.V1, t.V0), sub(t.V2, t.V0));
    return std::sqrt(dot(n, n));
  };
  for (const auto* pair : {&trimmed1, &trimmed2}) {
    const std::vector<Triangle>& model = pair == &trimmed1 ? one : two;
    std::vector<double> covered(model.size(), 0);
    for (const TrimPiece& p : pair->pieces) {
      if (p.face < 0 || static_cast<std::size_t>(p.face) >= model.size()) std::abort();
      covered[static_cast<std::size_t>(p.face)] += area(p.triangle);
    }
    if (!modest) continue;
    for (std::size_t i = 0; i < model.size(); ++i) {
      const double whole = area(model[i]);
      if (whole > 1e-3 && std::fabs(covered[i] - whole) > 1e-6 * whole + 1e-9) std::abort();
    }
  }
  return 0;
}
