// The flattener over an arbitrary multi-part file in memory, with no library: its references can
// only name its own sections. Whatever the bytes, the run ends with an error that has a status
// and a message, or with a bounded expansion whose walk writes exactly the counted triangles.
#include "flatten/flatten.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tricrux {
namespace {

// Large enough for deep, wide sections; small enough that one input stays well under a second.
constexpr long long kWalkAtMost = 200000;

FILE* g_null;

}  // namespace
}  // namespace tricrux

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tricrux::g_null = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  FlattenRun run;
  FlattenError error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int model = load_model_text(run, "fuzz.mpd", text, error);
  if (model < 0 || !expand_model(run, model, error)) {
    if (error.status < kFlattenFile || error.status > kFlattenTooLarge || error.message.empty())
      std::abort();
    return 0;
  }
  const long long triangles = run.models[model].triangles;
  if (triangles < 0 || triangles > kMaxFlattenTriangles || run.models[model].depth > kMaxReferenceDepth)
    std::abort();
  if (triangles <= kWalkAtMost) {
    // Either every point is finite, and the walks agree, or both stop at the same face.
    Box box;
    FlattenCounts all, cropped;
    FlattenError box_error, all_error, cropped_error;
    const bool boxed = bounding_box(run, model, box, box_error);
    const bool written = write_flattened(run, model, {}, g_null, all, all_error);
    if (boxed != written || box_error.message != all_error.message) std::abort();
    if (!written) {
      if (all_error.status != kFlattenTooLarge || all_error.message.empty()) std::abort();
      return 0;
    }
    if (all.triangles != triangles) std::abort();
    // Cropping to the model's own box keeps every face.
    if (triangles > 0 && (!write_flattened(run, model, {box}, g_null, cropped, cropped_error) ||
                          cropped.triangles != triangles))
      std::abort();
  }
  return 0;
}
