// A model given as text flattened through the bundled library, with each triangle's front, for
// the tests of the fronts and of the trimming.
#pragma once

#include "flatten/flatten.h"

#include <string>
#include <vector>

namespace tricrux {

struct Flattened {
  std::string message;  // empty when it flattened
  std::vector<Triangle> triangles;
  std::vector<Orientation> orientations;
};

inline Flattened flattened(const std::string& text, const std::string& library) {
  FlattenRun run;
  run.search_folders = library_search_folders({library});
  FlattenError error;
  Flattened out;
  const int m = load_model_text(run, "model.ldr", text, error);
  if (m < 0 || !expand_model(run, m, error)) {
    out.message = error.message;
    return out;
  }
  out.triangles.resize(static_cast<size_t>(run.models[m].triangles));
  TriangleTable table{out.triangles.data(), 0, static_cast<int>(out.triangles.size())};
  FlattenCounts counts;
  if (!flattened_triangles(run, m, table, counts, error, nullptr, &out.orientations)) {
    out.message = error.message;
    out.triangles.clear();
  }
  return out;
}

}  // namespace tricrux
