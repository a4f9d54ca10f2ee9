// The walk over an expanded model: depth first in file order, each face's points carried to world
// coordinates through the transforms of the references above it, innermost first.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace tricrux {

namespace {

// One level: ((a*x + b*y) + c*z) + tx per coordinate, each a separate IEEE operation.
Vec3 apply(const double* t, const Vec3& p) {
  return Vec3{((t[3] * p.x + t[4] * p.y) + t[5] * p.z) + t[0],
              ((t[6] * p.x + t[7] * p.y) + t[8] * p.z) + t[1],
              ((t[9] * p.x + t[10] * p.y) + t[11] * p.z) + t[2]};
}

struct Face {
  int corners;  // 3 or 4
  const std::string* colour;
  Vec3 p[4];
};

// Calls on_face for every face below model, with chain holding the references above it
// (outermost first) and colour the colour that 16 stands for. A point that the transforms carry
// beyond the range of a double (its coordinates are finite in the file, so only a product or a
// sum can overflow, and inf or NaN never turns finite again) ends the walk: false, error set.
template <typename OnFace>
bool walk(const FlattenRun& run, int model, std::vector<const double*>& chain,
          const std::string& colour, OnFace& on_face, FlattenError& error) {
  for (const ModelLine& line : run.models[model].lines) {
    const std::string& own = line.inherits ? colour : line.colour;
    if (line.type == 1) {
      chain.push_back(line.v);
      if (!walk(run, line.target, chain, own, on_face, error)) return false;
      chain.pop_back();
      continue;
    }
    Face face;
    face.corners = line.type;
    face.colour = &own;
    for (int c = 0; c < face.corners; ++c) {
      Vec3 p{line.v[3 * c], line.v[3 * c + 1], line.v[3 * c + 2]};
      for (size_t level = chain.size(); level-- > 0;) p = apply(chain[level], p);
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        error.status = kFlattenTooLarge;
        error.message = line_place(run.files[run.models[model].file].path, line.line_number) +
                        "point " + std::to_string(c + 1) + " of this face lies beyond the range " +
                        "of a double once placed by the " + std::to_string(chain.size()) +
                        " reference(s) above it";
        return false;
      }
      face.p[c] = p;
    }
    on_face(face);
  }
  return true;
}

const std::string kTopColour = "16";

Box empty_box() {
  const double big = std::numeric_limits<double>::infinity();
  return Box{Vec3{big, big, big}, Vec3{-big, -big, -big}};
}

bool meets(const Box& a, const Box& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// The longest face line: the type, the colour (at most kMaxColourToken bytes), twelve numbers of
// at most kShortestRoom characters and their blanks.
constexpr int kLongestFaceLine = 2 + kMaxColourToken + 12 * (kShortestRoom + 1) + 1;

void count_reached(const FlattenRun& run, int model, std::vector<char>& reached, int& count) {
  for (const ModelLine& line : run.models[model].lines) {
    if (line.type != 1 || reached[line.target]) continue;
    reached[line.target] = 1;
    ++count;
    count_reached(run, line.target, reached, count);
  }
}

}  // namespace

bool bounding_box(const FlattenRun& run, int model, Box& box, FlattenError& error) {
  box = empty_box();
  std::vector<const double*> chain;
  auto on_face = [&](const Face& f) {
    for (int c = 0; c < f.corners; ++c) include_point(box, f.p[c]);
  };
  return walk(run, model, chain, kTopColour, on_face, error);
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
  std::vector<const double*> chain;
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
  const bool ok = walk(run, model, chain, kTopColour, on_face, error);
  flush_text(*block);
  return ok;
}

}  // namespace tricrux
