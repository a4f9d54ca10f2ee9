// The flattener over an arbitrary multi-part file in memory, with no library: its references can
// only name its own sections. Whatever the bytes, the run ends with an error that has a status
// and a message, or with a bounded expansion whose walk writes exactly the counted triangles; and
// the triangles that flatten mode cuts are, bit for bit, those the cutter reads back from the
// flattened text.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tricrux {
namespace {

// Large enough for deep, wide sections; small enough that one input stays well under a second.
constexpr long long kWalkAtMost = 200000;

FILE* g_null;

}  // namespace
}  // namespace tricrux

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tricrux::g_null = std::fopen("/dev/null", "w");
  std::freopen("/dev/null", "w", stdout);  // the reader's console lines
  return 0;
}

namespace tricrux {
namespace {

// flattened_triangles against write_flattened read back by load_triangles: the same triangles,
// bit for bit, in the same order, and the same counts.
void expect_same_as_read_back(const FlattenRun& run, int model, long long triangles) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (!out) std::abort();
  FlattenCounts written;
  FlattenError error;
  if (!write_flattened(run, model, {}, out, written, error)) std::abort();
  std::fclose(out);
  std::vector<Triangle> read_places(static_cast<size_t>(triangles) + 1);
  TriangleTable read{read_places.data(), 0, static_cast<int>(read_places.size())};
  FILE* in = fmemopen(text, length, "r");
  if (length == 0) in = std::fopen("/dev/null", "r");  // fmemopen refuses an empty buffer
  ReadTally tally;
  if (!in || !load_triangles(in, read, tally)) std::abort();
  std::fclose(in);
  std::free(text);
  std::vector<Triangle> places(static_cast<size_t>(triangles) + 1);
  TriangleTable flat{places.data(), 0, static_cast<int>(places.size())};
  FlattenCounts counts;
  if (!flattened_triangles(run, model, flat, counts, error)) std::abort();
  if (flat.count != triangles || read.count != flat.count ||
      (flat.count > 0 &&
       std::memcmp(read.triangles, flat.triangles, sizeof(Triangle) * flat.count) != 0))
    std::abort();
  if (counts.triangles != written.triangles || counts.files != written.files ||
      std::memcmp(&counts.box, &written.box, sizeof(Box)) != 0)
    std::abort();
}

}  // namespace
}  // namespace tricrux

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tricrux;
  FlattenRun run;
  FlattenError error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int model = load_model_text(run, "fuzz.mpd", text, error);
  if (model < 0 || !expand_model(run, model, error)) {
    if (error.message.empty() || error.what.empty()) std::abort();
    return 0;
  }
  const long long triangles = run.models[model].triangles;
  if (triangles < 0 || triangles > kMaxFlattenTriangles || run.models[model].depth > kMaxReferenceDepth)
    std::abort();
  if (run.models[model].lines_walked < 0 || run.models[model].lines_walked > kMaxExpansionLines)
    std::abort();
  if (triangles <= kWalkAtMost && run.models[model].lines_walked <= kWalkAtMost) {
    // Either every point is finite, and the walks agree, or both stop at the same face.
    Box box;
    FlattenCounts all, cropped;
    FlattenError box_error, all_error, cropped_error;
    const bool boxed = bounding_box(run, model, box, box_error);
    const bool written = write_flattened(run, model, {}, g_null, all, all_error);
    if (boxed != written || box_error.message != all_error.message) std::abort();
    if (!written) {
      if (all_error.kind != Failure::kTooLarge || all_error.message.empty()) std::abort();
      return 0;
    }
    if (all.triangles != triangles) std::abort();
    // Cropping to the model's own box keeps every face.
    if (triangles > 0 && (!write_flattened(run, model, {box}, g_null, cropped, cropped_error) ||
                          cropped.triangles != triangles))
      std::abort();
    expect_same_as_read_back(run, model, triangles);
  }
  return 0;
}
