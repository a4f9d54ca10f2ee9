// The trimmed file of flatten mode's --trim: each model's kept pieces, then the cut's lines.
#include "driver/driver.h"
#include "ldraw/ldraw.h"

#include <cstdio>
#include <vector>

namespace tricrux {

namespace {

// The pieces of one model that a trim keeps, as face lines: a triangle the cut does not split
// as flattening writes it (a quadrilateral whose two halves lie whole on one side as one type 4
// line), the pieces of the others as type 3 lines; the pieces kept inside turned over (their
// points the other way round), as the faces of a difference, in table order into outside and
// inside; counts gets the faces (a quadrilateral is one) that the cut split and their pieces.
void kept_lines(const TrimmedModel& trimmed, const FlattenedModel& flat, const Keep& keep,
                std::vector<FaceLine>& outside, std::vector<FaceLine>& inside,
                TrimmedCounts& counts) {
  const int n = flat.table.count;
  // Where each triangle's pieces begin, and how many there are.
  std::vector<int> first(static_cast<size_t>(n) + 1, 0);
  for (const TrimPiece& p : trimmed.pieces) ++first[static_cast<size_t>(p.face) + 1];
  for (int i = 0; i < n; ++i) first[static_cast<size_t>(i) + 1] += first[static_cast<size_t>(i)];
  const auto whole = [&](int i) { return first[static_cast<size_t>(i) + 1] - first[static_cast<size_t>(i)] == 1; };
  const auto piece = [&](int i) -> const TrimPiece& { return trimmed.pieces[static_cast<size_t>(first[static_cast<size_t>(i)])]; };
  const auto add = [&](Side side, const char* colour, int corners, const Vec3* p, bool piece) {
    const bool in = side == Side::kInside;
    if (in ? !keep.inside : !keep.outside) return;
    FaceLine line{colour, corners, {}, piece};
    for (int c = 0; c < corners; ++c) line.p[c] = p[in ? (corners - c) % corners : c];
    (in ? inside : outside).push_back(line);
  };
  for (int i = 0; i < n; ++i) {
    const char* colour = flat.colours[static_cast<size_t>(i)]->c_str();
    const bool quad = flat.halves[static_cast<size_t>(i)] == 1 && i + 1 < n;
    // (A quadrilateral counts at its first half, the second being read with it.)
    if (flat.halves[static_cast<size_t>(i)] != 2 && (!whole(i) || (quad && !whole(i + 1)))) {
      ++counts.split_faces;
      counts.pieces += first[static_cast<size_t>(i) + (quad ? 2 : 1)] - first[static_cast<size_t>(i)];
    }
    if (quad && whole(i) && whole(i + 1) && piece(i).side == piece(i + 1).side) {
      const Triangle& a = flat.table.triangles[i];
      const Vec3 corners[4] = {a.V0, a.V1, a.V2, flat.table.triangles[i + 1].V2};
      add(piece(i).side, colour, 4, corners, false);
      ++i;
      continue;
    }
    for (int k = first[static_cast<size_t>(i)]; k < first[static_cast<size_t>(i) + 1]; ++k) {
      const TrimPiece& p = trimmed.pieces[static_cast<size_t>(k)];
      const Vec3 corners[3] = {p.triangle.V0, p.triangle.V1, p.triangle.V2};
      // A whole triangle as flattening wrote it; a piece's points as the cut's lines are written,
      // so that the points where pieces of two faces meet, computed in each, read the same.
      add(p.side, colour, 3, corners, !whole(i));
    }
  }
}

}  // namespace

void write_trimmed_file(FILE* out, const char* name1, const char* name2, const char* name_out,
                        const TrimmedModel* trimmed, const FlattenedModel* flat, const Keep* keep,
                        const SegmentTable& segments, TrimmedCounts* counts) {
  write_header(out, "Trimmed", name1, name2, name_out);
  for (int m = 0; m < 2; ++m) {
    std::vector<FaceLine> outside, inside;
    counts[m] = TrimmedCounts{};
    kept_lines(trimmed[m], flat[m], keep[m], outside, inside, counts[m]);
    if (keep[m].outside) {
      std::fprintf(out, "0 // model %d outside the other\n", m + 1);
      write_face_lines(out, outside.data(), static_cast<int>(outside.size()));
    }
    if (keep[m].inside) {
      std::fprintf(out, "0 // model %d inside the other, turned over\n", m + 1);
      write_face_lines(out, inside.data(), static_cast<int>(inside.size()));
    }
    counts[m].written = static_cast<int>(outside.size() + inside.size());
  }
  std::fputs("0 // the cut\n", out);
  write_edge_lines(out, segments);
  std::fputs("0\n", out);
}

}  // namespace tricrux
