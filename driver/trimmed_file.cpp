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
// The classes of one model's kept lines, in the order they are written.
struct KeptLines {
  std::vector<FaceLine> outside, inside, on_same_way, on_facing;
};

// Whether model self (0 or 1) keeps its pieces on a face of the other that faces as side tells
// (the rule write_trimmed_file states; a model that keeps all counts as keeping outside for the
// other's choice).
bool keeps_on_the_other(int self, const Keep* keep, Side side) {
  const Keep& mine = keep[self];
  const bool other_inside = !keep[1 - self].outside;
  if (mine.outside && mine.inside) return true;
  const bool same_way = side == Side::kOnSameWay;
  if (mine.outside) return other_inside ? !same_way : same_way && self == 0;
  return other_inside && same_way && self == 0;
}

void kept_lines(const TrimmedModel& trimmed, const FlattenedModel& flat, int self,
                const Keep* keeps, KeptLines& kept, TrimmedCounts& counts) {
  const Keep& keep = keeps[self];
  const int n = flat.table.count;
  // Where each triangle's pieces begin, and how many there are.
  std::vector<int> first(static_cast<size_t>(n) + 1, 0);
  for (const TrimPiece& p : trimmed.pieces) ++first[static_cast<size_t>(p.face) + 1];
  for (int i = 0; i < n; ++i) first[static_cast<size_t>(i) + 1] += first[static_cast<size_t>(i)];
  const auto whole = [&](int i) { return first[static_cast<size_t>(i) + 1] - first[static_cast<size_t>(i)] == 1; };
  const auto piece = [&](int i) -> const TrimPiece& { return trimmed.pieces[static_cast<size_t>(first[static_cast<size_t>(i)])]; };
  const auto add = [&](Side side, const char* colour, int corners, const Vec3* p, bool piece) {
    const bool on = side == Side::kOnSameWay || side == Side::kOnFacing;
    if (!keeps_piece(self, keeps, side)) return;
    // Inside pieces turned over, and those on the other's faces where only inside is kept.
    const bool over = side == Side::kInside || (on && !keep.outside);
    FaceLine line{colour, corners, {}, piece};
    for (int c = 0; c < corners; ++c) line.p[c] = p[over ? (corners - c) % corners : c];
    (side == Side::kOutside ? kept.outside : side == Side::kInside ? kept.inside
     : side == Side::kOnSameWay                        ? kept.on_same_way
                                                       : kept.on_facing)
        .push_back(line);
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

bool keeps_piece(int self, const Keep* keep, Side side) {
  switch (side) {
    case Side::kOutside: return keep[self].outside;
    case Side::kInside: return keep[self].inside;
    default: return keeps_on_the_other(self, keep, side);
  }
}

void write_trimmed_file(FILE* out, const char* name1, const char* name2, const char* name_out,
                        const TrimmedModel* trimmed, const FlattenedModel* flat, const Keep* keep,
                        const SegmentTable& segments, TrimmedCounts* counts) {
  write_header(out, "Trimmed", name1, name2, name_out);
  for (int m = 0; m < 2; ++m) {
    KeptLines kept;
    counts[m] = TrimmedCounts{};
    kept_lines(trimmed[m], flat[m], m, keep, kept, counts[m]);
    if (keep[m].outside) {
      std::fprintf(out, "0 // model %d outside the other\n", m + 1);
      write_face_lines(out, kept.outside.data(), static_cast<int>(kept.outside.size()));
    }
    if (keep[m].inside) {
      std::fprintf(out, "0 // model %d inside the other, turned over\n", m + 1);
      write_face_lines(out, kept.inside.data(), static_cast<int>(kept.inside.size()));
    }
    // Only where there are any: a pair without faces in one plane keeps its file as it was.
    if (!kept.on_same_way.empty()) {
      std::fprintf(out, "0 // model %d on the other, facing the same way\n", m + 1);
      write_face_lines(out, kept.on_same_way.data(), static_cast<int>(kept.on_same_way.size()));
    }
    if (!kept.on_facing.empty()) {
      std::fprintf(out, "0 // model %d on the other, facing it\n", m + 1);
      write_face_lines(out, kept.on_facing.data(), static_cast<int>(kept.on_facing.size()));
    }
    counts[m].written = static_cast<int>(kept.outside.size() + kept.inside.size() +
                                         kept.on_same_way.size() + kept.on_facing.size());
  }
  std::fputs("0 // the cut\n", out);
  write_edge_lines(out, segments);
  std::fputs("0\n", out);
}

}  // namespace tricrux
