// Flattening into a triangle table, for cutting in memory: the faces that write_flattened writes,
// as the cutter would read them back.
#include "flatten/flatten.h"

#include <cmath>
#include <limits>

namespace tricrux {

namespace {

#include "flatten/walk.inc"

}  // namespace

bool flattened_triangles(const FlattenRun& run, int model, TriangleTable& table,
                         FlattenCounts& counts, FlattenError& error,
                         std::vector<const std::string*>* colours,
                         std::vector<Orientation>* orientations,
                         std::vector<unsigned char>* halves) {
  table.count = 0;
  counts = FlattenCounts{};
  counts.box = empty_box();
  std::vector<char> reached(run.models.size(), 0);
  reached[model] = 1;
  count_reached(run, model, reached, counts.files);
  auto on_face = [&](const Face& f) {
    for (int c = 0; c < f.corners; ++c) include_point(counts.box, f.p[c]);
    counts.triangles += f.corners == 3 ? 1 : 2;
    // Split as the cutter splits a type 4 line it reads: (1,2,3) then (1,3,4).
    table.triangles[table.count++] = Triangle{f.p[0], f.p[1], f.p[2]};
    if (f.corners == 4) table.triangles[table.count++] = Triangle{f.p[0], f.p[2], f.p[3]};
    if (colours) colours->insert(colours->end(), f.corners == 4 ? 2 : 1, f.colour);
    if (orientations) orientations->insert(orientations->end(), f.corners == 4 ? 2 : 1, f.orientation);
    if (halves && f.corners == 4) halves->insert(halves->end(), {1, 2});
    if (halves && f.corners == 3) halves->push_back(0);
  };
  return walk_from_top(run, model, on_face, error);
}

}  // namespace tricrux
