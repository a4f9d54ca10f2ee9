// Flattened text: every face of an expanded model as a type 3 or 4 line in world coordinates, in
// the shortest form of each number; and the box of the faces.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tricrux {

namespace {

#include "flatten/walk.inc"

bool meets(const Box& a, const Box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The longest face line: the type, the colour (at most kMaxColourToken bytes), twelve numbers of
// at most kShortestRoom characters and their blanks.
constexpr int kLongestFaceLine = 2 + kMaxColourToken + 12 * (kShortestRoom + 1) + 1;

}  // namespace

bool bounding_box(const FlattenRun& run, int model, Box& box, FlattenError& error) {
  box = empty_box();
  std::vector<const double*> chain;
  auto on_face = [&](const Face& f) {
    for (int c = 0; c < f.corners; ++c) include_point(box, f.p[c]);
  };
  return walk(run, model, chain, top_colour(), kTopTurn, on_face, error);
}

Box grown(const Box& box, double margin) {
  return Box{Vec3{box.min.x - margin, box.min.y - margin, box.min.z - margin},
             Vec3{box.max.x + margin, box.max.y + margin, box.max.z + margin}};
}

bool write_flattened(const FlattenRun& run, int model, const std::vector<Box>& crop, FILE* out,
                     FlattenCounts& counts, FlattenError& error) {
  counts = FlattenCounts{};
  counts.box = empty_box();
  std::vector<char> reached(run.models.size(), 0);
  reached[model] = 1;
  count_reached(run, model, reached, counts.files);

  auto block = std::make_unique<TextBlock>();
  block->out = out;
  block->used = 0;
  auto on_face = [&](const Face& f) {
    if (!crop.empty()) {
      Box box = empty_box();
      for (int c = 0; c < f.corners; ++c) include_point(box, f.p[c]);
      for (const Box& keep : crop)
        if (!meets(box, keep)) return;
    }
    char* at = text_room(*block, kLongestFaceLine);
    char* const limit = at + kLongestFaceLine;
    *at++ = static_cast<char>('0' + f.corners);
    *at++ = ' ';
    std::memcpy(at, f.colour->data(), f.colour->size());
    at += f.colour->size();
    for (int c = 0; c < f.corners; ++c) {
      for (double v : {f.p[c].x, f.p[c].y, f.p[c].z}) {
        *at++ = ' ';
        at = write_shortest(at, limit, v);  // shortest form that reads back as v
      }
    }
    *at++ = '\n';
    text_written(*block, at);
    counts.triangles += f.corners == 3 ? 1 : 2;
    for (int c = 0; c < f.corners; ++c) include_point(counts.box, f.p[c]);
  };
  const bool ok = walk_from_top(run, model, on_face, error);
  flush_text(*block);
  return ok;
}

}  // namespace tricrux
