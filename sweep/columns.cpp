// The columns of file 2: its triangles coordinate by coordinate, in the table's order or one
// split in space, with each triangle's plane and each block's box, for the kernels.
#include "sweep/sweep.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace tricrux {

namespace {

// The larger of two values (b where either is NaN). No std::fmax: it would take the maths library
// into a program that needs nothing of it.
double larger_of(double a, double b) { return a > b ? a : b; }

// The box of a triangle and its coordinates' largest magnitude.
Box triangle_box(const Triangle& t, double& reach) {
  Box box{t.V0, t.V0};
  include_point(box, t.V1);
  include_point(box, t.V2);
  const auto larger = [](double low, double high) { return -low > high ? -low : high; };
  reach = larger_of(larger(box.min.x, box.max.x),
                    larger_of(larger(box.min.y, box.max.y), larger(box.min.z, box.max.z)));
  return box;
}

// The axis where spread is largest, ties to the lower axis.
int widest_axis(const Vec3& spread) {
  return spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
}

// Splits order[begin .. end) in two at a block's end, along the axis where its triangles' sums
// (sums[axis][i]: three times the centroid, NaN taken as infinite so that such triangles go last)
// spread furthest, until each part fits one block.
// favoured, where it is an axis (0, 1, 2), counts its spread kFavoured times. (Measured from 64
// to 1024 on walls and rows of real parts, 256 split dense pairs best and sparse ones as well as
// any: bench/README.md.)
constexpr double kFavoured = 256.0;
void split_in_space(const double* const (&sums)[3], std::uint64_t* keys, int* order,
                    int index_bits, int begin, int end, int favoured = -1) {
  // The parts end where the columns' blocks do, so that each of the split's last parts is one
  // block: a range that does not begin on a block has its first part short. Nothing is left to
  // split once the range lies within one block.
  const int first_block = begin / kBlock, blocks = (end - 1) / kBlock - first_block + 1;
  if (end - begin <= 1 || blocks <= 1) return;
  const auto sum_of = [&sums](int i) { return Vec3{sums[0][i], sums[1][i], sums[2][i]}; };
  Box box{sum_of(order[begin]), sum_of(order[begin])};
  for (int i = begin + 1; i < end; ++i) include_point(box, sum_of(order[i]));
  Vec3 spread = sub(box.max, box.min);
  if (favoured == 0) spread.x *= kFavoured;
  if (favoured == 1) spread.y *= kFavoured;
  if (favoured == 2) spread.z *= kFavoured;
  const double* along = sums[widest_axis(spread)];
  const int middle = (first_block + blocks / 2) * kBlock;
  // Sorted by integer keys: the value's bits made to order as integers, its last index_bits
  // bits replaced by the index, so that the order is a true one. (Values that close may come in
  // either order: the order of the columns changes how fast the filter runs, never what it
  // finds.)
  const std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
  for (int i = begin; i < end; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &along[order[i]], sizeof bits);
    bits = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
    keys[i] = (bits & ~index_mask) | static_cast<std::uint64_t>(order[i]);
  }
  std::nth_element(keys + begin, keys + middle, keys + end);
  for (int i = begin; i < end; ++i) order[i] = static_cast<int>(keys[i] & index_mask);
  split_in_space(sums, keys, order, index_bits, begin, middle, favoured);
  split_in_space(sums, keys, order, index_bits, middle, end, favoured);
}

// Each triangle's normal direction (NaN where it has none) and tolerance_reach, by table index,
// as the order for the rejection of blocks apart finds them, for the blocks' bounds.
struct Directions {
  const double *x, *y, *z, *tolerance;
};

// Block k's box and the largest magnitude on each axis (NaN where a coordinate is not finite).
void write_block_box(TriangleColumns& columns, int k, const Box& box, bool finite) {
  const auto reach = [finite](double a, double b) {  // the larger magnitude
    return finite ? (-a > b ? -a : b) : std::numeric_limits<double>::quiet_NaN();
  };
  const Vec3 &lo = box.min, &hi = box.max;
  columns.low_x[k] = lo.x, columns.low_y[k] = lo.y, columns.low_z[k] = lo.z;
  columns.high_x[k] = hi.x, columns.high_y[k] = hi.y, columns.high_z[k] = hi.z;
  columns.reach_x[k] = reach(lo.x, hi.x);
  columns.reach_y[k] = reach(lo.y, hi.y);
  columns.reach_z[k] = reach(lo.z, hi.z);
}

// The box of each block of the count columns' triangles (taken from table through order), into
// columns when write is set; returns the sum of the boxes' extents: a plane crosses fewer boxes
// the smaller that is.
double fill_blocks(const TriangleTable& table, const int* order, int count,
                   TriangleColumns& columns, bool write) {
  double extents = 0.0;
  for (int k = 0; k * kBlock < count; ++k) {
    const Triangle& t0 = table.triangles[order[k * kBlock]];
    Box box{t0.V0, t0.V0};
    bool finite = true;
    for (int i = k * kBlock; i < count && i < (k + 1) * kBlock; ++i) {
      const Triangle& t = table.triangles[order[i]];
      finite = finite && columns.finite[order[i]];
      for (const Vec3* v : {&t.V0, &t.V1, &t.V2}) include_point(box, *v);
    }
    const Vec3 &lo = box.min, &hi = box.max;
    extents = extents + ((hi.x - lo.x) + (hi.y - lo.y) + (hi.z - lo.z));
    if (write) write_block_box(columns, k, box, finite);
  }
  return extents;
}

// The columns and blocks of columns ordered for the rejection of blocks apart (count of them),
// each triangle read once through order: its box and largest magnitudes, and the box of its
// triangles' directions (from found, by table index: NaN x where one has none) and their largest
// tolerance_reach. found's values are first gathered into column order in x0, y0, z0 and y2
// (free once the split is done; found itself lies in x1, y1, z1 and x2), and each block reads
// its own before it writes its triangles' coordinates over them.
void fill_apart_blocks(const TriangleTable& table, const int* order, int count,
                       TriangleColumns& columns, const Directions& found) {
  double *const dir_x = columns.x0, *const dir_y = columns.y0, *const dir_z = columns.z0;
  double* const tolerance_of = columns.y2;
  for (int i = 0; i < count; ++i) {
    const int j = order[i];
    dir_x[i] = found.x[j], dir_y[i] = found.y[j], dir_z[i] = found.z[j];
    tolerance_of[i] = found.tolerance[j];
  }
  for (int k = 0; k * kBlock < count; ++k) {
    const int begin = k * kBlock, end = count < begin + kBlock ? count : begin + kBlock;
    // A normal without a direction makes the block's box of directions the whole cube [-1, 1],
    // which proves nothing.
    Box directions{};
    bool directed = true;
    double tolerance = 0.0;
    for (int i = begin; i < end; ++i) {
      const Vec3 direction{dir_x[i], dir_y[i], dir_z[i]};
      directed = directed && direction.x == direction.x;
      if (i == begin) directions = Box{direction, direction};
      if (directed) include_point(directions, direction);
      tolerance = larger_of(tolerance_of[i], tolerance);
    }
    if (!directed) directions = Box{Vec3{-1, -1, -1}, Vec3{1, 1, 1}};
    const Triangle& t0 = table.triangles[order[begin]];
    Box box{t0.V0, t0.V0};
    bool finite = true;
    for (int i = begin; i < end; ++i) {
      const Triangle& t = table.triangles[order[i]];
      finite = finite && columns.finite[order[i]];
      for (const Vec3* v : {&t.V0, &t.V1, &t.V2}) include_point(box, *v);
      columns.x0[i] = t.V0.x, columns.y0[i] = t.V0.y, columns.z0[i] = t.V0.z;
      columns.x1[i] = t.V1.x, columns.y1[i] = t.V1.y, columns.z1[i] = t.V1.z;
      columns.x2[i] = t.V2.x, columns.y2[i] = t.V2.y, columns.z2[i] = t.V2.z;
    }
    write_block_box(columns, k, box, finite);
    columns.direction_low_x[k] = directions.min.x, columns.direction_high_x[k] = directions.max.x;
    columns.direction_low_y[k] = directions.min.y, columns.direction_high_y[k] = directions.max.y;
    columns.direction_low_z[k] = directions.min.z, columns.direction_high_z[k] = directions.max.z;
    columns.tolerance[k] = finite ? tolerance : HUGE_VAL;
  }
}

// Every array of boxes, the lows and highs in pairs first (box, then directions), then the
// largest magnitudes and the tolerance.
constexpr int kBoxArrays = 16;
std::array<double**, kBoxArrays> arrays_of(BoxArrays& b) {
  return {&b.low_x,           &b.high_x,           &b.low_y,           &b.high_y,
          &b.low_z,           &b.high_z,           &b.direction_low_x, &b.direction_high_x,
          &b.direction_low_y, &b.direction_high_y, &b.direction_low_z, &b.direction_high_z,
          &b.reach_x,         &b.reach_y,          &b.reach_z,         &b.tolerance};
}
constexpr int kLowHighArrays = 12;

// Zeros in places from .. to of every array of b.
void zero_places(BoxArrays& b, int from, int to) {
  for (double** column : arrays_of(b)) {
    for (int i = from; i < to; ++i) (*column)[i] = 0.0;
  }
}

// The larger of two values, NaN where either is: a node of a block that is not finite stays so.
double larger_nan(double a, double b) { return a > b || a != a ? a : b; }
double smaller(double a, double b) { return a < b ? a : b; }

// Place to of into takes in place at of from (a block, or a node below): the first taken is
// copied, the rest widen the boxes and the largest values.
void take_in(BoxArrays& into, int to, BoxArrays& from, int at, bool first) {
  const auto into_arrays = arrays_of(into), from_arrays = arrays_of(from);
  for (int c = 0; c < kBoxArrays; ++c) {
    double& kept = (*into_arrays[c])[to];
    const double value = (*from_arrays[c])[at];
    kept = first ? value
           : c >= kLowHighArrays ? larger_nan(value, kept)
           : c % 2 == 0 ? smaller(value, kept)
                        : larger_of(value, kept);
  }
}

// The tree over the blocks' boxes, level by level from the blocks up, each of the groups of
// blocks (group g: blocks group_blocks[g] .. group_blocks[g + 1]) under nodes of its own until
// a level has kTreeFan nodes or fewer, which the top node takes.
constexpr int kGroups = 4;
void fill_tree(TriangleColumns& columns, const int (&group_blocks)[kGroups + 1]) {
  BoxTree& tree = columns.tree;
  // Each group's places at the level below: blocks first.
  int begin[kGroups], end[kGroups];
  for (int g = 0; g < kGroups; ++g) begin[g] = group_blocks[g], end[g] = group_blocks[g + 1];
  int below = group_blocks[kGroups], start = 0, level = 0;
  for (;; ++level) {
    tree.start[level] = start;
    int count = 0;
    // (At the top, one node over everything below.)
    const bool top = below <= kTreeFan;
    for (int g = 0; g < kGroups; ++g) {
      int from = begin[g], to = end[g];
      if (top) from = g == 0 ? 0 : below, to = below;
      begin[g] = count;
      for (int k = from; k < to; k += kTreeFan) {
        const int node = start + count++;
        tree.first_child[node] = k;
        tree.children[node] = to - k < kTreeFan ? to - k : kTreeFan;
        for (int c = k; c < k + tree.children[node]; ++c) {
          if (level == 0) {
            take_in(tree, node, columns, c, c == k);
          } else {
            take_in(tree, node, tree, tree.start[level - 1] + c, c == k);
          }
        }
      }
      end[g] = count;
    }
    tree.count[level] = count;
    start += (count + kTreePadding - 1) / kTreePadding * kTreePadding;
    below = count;
    if (count <= 1) break;
  }
  tree.levels = level + 1;
  // The places past each level's nodes, which the lanes read and never keep, hold zeros.
  for (int l = 0; l < tree.levels; ++l) {
    const int end_place = l + 1 < tree.levels ? tree.start[l + 1] : start + kTreePadding;
    zero_places(tree, tree.start[l] + tree.count[l], end_place);
  }
}

// The order for the rejection of blocks apart: the triangles by the axis where their normal is
// largest (those without a direction last), each group split in space. A block then holds faces
// of one kind of orientation, whose box of directions stays small, so that the angle bound of
// the rejection holds for it; a block of a curved surface's sixteen faces in file order spans
// every direction and bounds nothing. Each group is split along its normals' axis first (its
// spread counted kFavoured times), so that faces nearly parallel to a plane, which no angle bound
// leaves out, come in nodes of the tree at one height, which a plane at another lies off. The
// faces whose tolerance reaches further than kFarTolerance (slivers, specks: a part has some)
// make a fourth group with those without a direction: in the others they would widen the
// tolerance of every node above them.
//
// Parts of a model lie flat on one another, so many faces are flat (their direction the axis
// itself) and share a height with many others. Those of a height that at least kMinLayer of
// them have make a layer of their own, ahead of the rest of their group: a plane at that height
// (a face of the other model flat on them) lies in every face of such a block, which is then
// left out whole, where a block of two heights would be opened for it. Each layer and each
// group's rest begins on a block and fills its last one with some of its own triangles again: a
// block that held the end of one and the start of the next would hold both (for two groups,
// directions of both, across the model: the two ends of two splits lie anywhere), and many
// planes would open it.
//
// keys[i] is used for triangle i's group, then for the keys of the sort by height, then as the
// split's work; found gets each triangle's direction x, y, z (x NaN where it has none) and its
// tolerance_reach, for the blocks' bounds (Directions); spare is work (count places). Writes
// order[0 .. columns) and where each group's blocks begin (group_blocks, the last the end), and
// returns columns, at most count + repeated_columns(count).
constexpr double kFarTolerance = 1e-3;
int split_by_direction(const TriangleTable& table, const TriangleColumns& columns,
                       const double* const (&sums)[3], std::uint64_t* keys, int* order,
                       int index_bits, int count, double* const (&found)[4], int* spare,
                       int (&group_blocks)[kGroups + 1]) {
  int starts[kGroups + 1] = {};
  for (int i = 0; i < count; ++i) {
    Vec3 direction{};
    double reach;
    const Box box = triangle_box(table.triangles[i], reach);
    const bool directed = normal_direction(normal_of(columns, i), direction);
    const double tolerance = tolerance_reach(normal_of(columns, i), box, reach);
    found[0][i] = directed ? direction.x : std::numeric_limits<double>::quiet_NaN();
    found[1][i] = direction.y, found[2][i] = direction.z, found[3][i] = tolerance;
    const int group = !directed || !(tolerance <= kFarTolerance) ? 3
                      : direction.x == 1.0                        ? 0
                      : direction.y == 1.0                        ? 1
                                                                  : 2;
    keys[i] = static_cast<std::uint64_t>(group);
    ++starts[group + 1];
  }
  for (int g = 0; g < kGroups; ++g) starts[g + 1] += starts[g];
  int next[kGroups];
  for (int g = 0; g < kGroups; ++g) next[g] = starts[g];
  for (int i = 0; i < count; ++i) spare[next[keys[i]]++] = i;
  // In groups 0 to 2, the flat faces (those whose direction is the group's axis) first, by
  // their height on the axis (the sum of three equal coordinates; heights apart by less than
  // the index's bits of it count as one), ties by index; each marked
  // as the first of a layer of kMinLayer or more at one height (kFirst), one of such a layer, or
  // one of its group's rest (kRest), before any split takes keys for its work. (Where the
  // indices reach the marks' bits, there are no layers.)
  constexpr int kFirst = 1 << 30, kRest = 1 << 29, kIndex = kRest - 1;
  const bool layers = count <= kIndex;
  const std::uint64_t index_mask = (std::uint64_t{1} << index_bits) - 1;
  for (int g = 0; g < kGroups; ++g) {
    const int other_1 = g == 0 ? 1 : 0, other_2 = g == 2 ? 1 : 2;
    int flat = starts[g];
    if (layers && g < 3) {
      for (int k = starts[g]; k < starts[g + 1]; ++k) {
        const int i = spare[k];
        if (found[other_1][i] == 0.0 && found[other_2][i] == 0.0) {
          std::uint64_t bits;
          std::memcpy(&bits, &sums[g][i], sizeof bits);
          bits = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
          keys[flat] = (bits & ~index_mask) | static_cast<std::uint64_t>(i);
          spare[k] = spare[flat];
          spare[flat++] = i;
        }
      }
      std::sort(keys + starts[g], keys + flat);
      for (int k = starts[g]; k < flat; ++k) spare[k] = static_cast<int>(keys[k] & index_mask);
    }
    for (int from = starts[g]; layers && from < starts[g + 1];) {
      int to = from + 1;
      while (from < flat && to < flat && keys[to] >> index_bits == keys[from] >> index_bits) ++to;
      const bool layer = from < flat && to - from >= kMinLayer;
      for (int k = from; k < to; ++k) spare[k] |= layer ? (k == from ? kFirst : 0) : kRest;
      from = to;
    }
  }
  // Each part (a layer, or the rest of a group) in its columns from column on, split, its last
  // block filled with its own triangles again; returns the next part's column.
  const auto lay_out = [&](int column, int size, int favoured) {
    split_in_space(sums, keys, order, index_bits, column, column + size, favoured);
    // (The split leaves the block that is not whole last.)
    const int end = column + size, last = column + size / kBlock * kBlock;
    const int next_column = column + (size + kBlock - 1) / kBlock * kBlock;
    for (int k = end; k < next_column; ++k) order[k] = order[last + (k - end) % (end - last)];
    return next_column;
  };
  const int index_of = layers ? kIndex : -1;
  int column = 0;
  for (int g = 0; g < kGroups; ++g) {
    group_blocks[g] = column / kBlock;
    const int favoured = g < 3 ? g : -1;
    for (int from = starts[g]; layers && from < starts[g + 1];) {
      if (!(spare[from] & kFirst)) {
        ++from;
        continue;
      }
      int to = from + 1;
      while (to < starts[g + 1] && !(spare[to] & (kFirst | kRest))) ++to;
      for (int k = from; k < to; ++k) order[column + (k - from)] = spare[k] & kIndex;
      column = lay_out(column, to - from, favoured);
      from = to;
    }
    int size = 0;
    for (int k = starts[g]; k < starts[g + 1]; ++k) {
      if (!layers || (spare[k] & kRest)) order[column + size++] = spare[k] & index_of;
    }
    column = lay_out(column, size, favoured);
  }
  group_blocks[kGroups] = column / kBlock;
  return column;
}

// How much smaller the split's boxes must be for it to be taken: a split mixes the orientations
// that a file's own blocks keep together, and its survivors must be put back into table order,
// so a small gain in the boxes does not pay (bench/README.md has the ratios measured).
constexpr double kSplitGain = 0.7;

}  // namespace

bool normal_direction(const Vec3& n, Vec3& direction) {
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const int axis = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
  const double largest = coord(n, axis);
  if (!(std::fabs(largest) >= 1e-100) || !std::isfinite(ax) || !std::isfinite(ay) ||
      !std::isfinite(az)) {
    return false;
  }
  // One rounding a component, and the largest exactly 1.
  direction = Vec3{n.x / largest, n.y / largest, n.z / largest};
  return true;
}

double tolerance_reach(const Vec3& normal, const Box& box, double reach) {
  const double largest =
      larger_of(std::fabs(normal.x), larger_of(std::fabs(normal.y), std::fabs(normal.z)));
  const double extent = larger_of(box.max.x - box.min.x,
                                  larger_of(box.max.y - box.min.y, box.max.z - box.min.z));
  const double value = (kPlaneTolerance + 1e-14 * (extent * extent * extent)) / largest + 1e-14 * reach;
  // A value that is not finite, and a normal of 0, reach everywhere.
  const bool finite = std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
                      std::isfinite(value);
  return finite && largest > 0 ? value : HUGE_VAL;
}

FarBounds far_bounds(const Triangle& a, const Vec3& normal_a) {
  FarBounds bounds{};
  bool within = true;  // false for NaN too
  for (const Vec3* v : {&a.V0, &a.V1, &a.V2}) {
    for (int axis = 0; axis < 3; ++axis) within = within && std::fabs(coord(*v, axis)) <= kFarReach;
  }
  bounds.box = triangle_box(a, bounds.reach);
  bounds.tolerance = tolerance_reach(normal_a, bounds.box, bounds.reach);
  bounds.within_far_reach = within;
  bounds.has_direction = normal_direction(normal_a, bounds.direction);
  return bounds;
}

void place_columns(WorkPlacement& work, int count, TriangleColumns& columns) {
  // A place for each triangle (by table index), and for each column.
  const std::size_t n = static_cast<std::size_t>(padded_columns(count));
  const std::size_t m = static_cast<std::size_t>(padded_columns(count + repeated_columns(count)));
  // (The tree's lanes read up to kTreeFan - 1 blocks past the last.)
  const std::size_t blocks =
      static_cast<std::size_t>(padded_blocks(count + repeated_columns(count)) + kTreeFan);
  for (double** column : {&columns.x0, &columns.y0, &columns.z0, &columns.x1, &columns.y1,
                          &columns.z1, &columns.x2, &columns.y2, &columns.z2})
    *column = place<double>(work, m);
  for (double** column : {&columns.normal_x, &columns.normal_y, &columns.normal_z, &columns.offset})
    *column = place<double>(work, n);
  columns.order = place<int>(work, m);
  for (double** column : arrays_of(columns)) *column = place<double>(work, blocks);
  // The tree's nodes: above a level of more than kTreeFan, the groups' nodes, each a quarter of
  // the group's below rounded up, at most (below + 3 kGroups) / 4 (each level padded); then the
  // top.
  std::size_t nodes = 0;
  for (std::size_t below = blocks; ;) {
    const std::size_t level =
        below <= kTreeFan ? 1 : (below + (kTreeFan - 1) * kGroups) / kTreeFan;
    nodes += (level + kTreePadding - 1) / kTreePadding * kTreePadding;
    if (level <= 1) break;
    below = level;
  }
  nodes += kTreePadding;  // the lanes read past the top level's node too
  for (double** column : arrays_of(columns.tree)) *column = place<double>(work, nodes);
  columns.tree.first_child = place<int>(work, nodes);
  columns.tree.children = place<int>(work, nodes);
  columns.finite = place<bool>(work, n);
  columns.split_keys = place<std::uint64_t>(work, m);
  columns.split_order = place<int>(work, n);
  const std::size_t words = (m + 63) / 64;
  columns.kept_bits = place<std::uint64_t>(work, words);
  if (columns.kept_bits) std::memset(columns.kept_bits, 0, words * sizeof(std::uint64_t));
}

// Two orders are tried for the columns, and the one whose blocks have the smaller boxes kept:
// the table's own, where a part's primitives come whole (a flat ring, a box's face) and their
// blocks are often flat, and one split in space, for meshes whose file order wanders. Finding the
// split (the sorts and a second pass over the boxes) costs some hundreds of times what it can save
// a triangle for each plane tested, so it is tried only for at least kMinSplitPlanes planes.
void fill_columns(const TriangleTable& table, TriangleColumns& columns, int planes,
                  BroadPhase broad_phase) {
  int* order = columns.order;
  // The sums that the split goes by are kept in the columns' first three, which are filled only
  // once the order is chosen: the run stays small.
  double* const sums[3] = {columns.x0, columns.y0, columns.z0};
  bool planes_finite = true;
  double normal_reach = 0.0, offset_reach = 0.0;
  for (int i = 0; i < table.count; ++i) {
    const Triangle& t = table.triangles[i];
    bool finite = true;
    for (int axis = 0; axis < 3; ++axis) {
      const double sum = (coord(t.V0, axis) + coord(t.V1, axis)) + coord(t.V2, axis);
      sums[axis][i] = sum == sum ? sum : HUGE_VAL;
      finite = finite && std::isfinite(coord(t.V0, axis)) && std::isfinite(coord(t.V1, axis)) &&
               std::isfinite(coord(t.V2, axis));
    }
    columns.finite[i] = finite;
    order[i] = i;
    Vec3 normal;
    triangle_plane(t.V0, t.V1, t.V2, normal, columns.offset[i]);
    columns.normal_x[i] = normal.x, columns.normal_y[i] = normal.y, columns.normal_z[i] = normal.z;
    const double reach = (std::fabs(normal.x) + std::fabs(normal.y)) + std::fabs(normal.z);
    const double offset = std::fabs(columns.offset[i]);
    planes_finite = planes_finite && std::isfinite(reach) && std::isfinite(offset);
    normal_reach = reach > normal_reach ? reach : normal_reach;
    offset_reach = offset > offset_reach ? offset : offset_reach;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  columns.normal_reach = planes_finite ? normal_reach : nan;
  columns.offset_reach = planes_finite ? offset_reach : nan;
  // Ten bits at least, as the order of the fixed tables was found with.
  int index_bits = 10;
  while ((1LL << index_bits) < table.count) ++index_bits;
  columns.apart_tested = broad_phase == BroadPhase::kOn ||
                         (broad_phase == BroadPhase::kWherePays && planes >= kMinApartPlanes &&
                          table.count >= kMinApartTriangles);
  // The places past the last column hold zeros, which the lanes read and never keep; the rest
  // is written below. (Zeroing the whole record would cost more than the largest sweep's
  // setup.)
  const auto zero_past = [&columns](int count) {
    for (double* column : {columns.x0, columns.y0, columns.z0, columns.x1, columns.y1,
                           columns.z1, columns.x2, columns.y2, columns.z2}) {
      for (int i = count; i < padded_columns(count); ++i) column[i] = 0.0;
    }
    zero_places(columns, (count + kBlock - 1) / kBlock, padded_blocks(count) + kTreeFan);
  };
  if (columns.apart_tested) {
    // Each triangle's direction and tolerance, found once, in columns that are filled only
    // once the order is chosen.
    double* const found[4] = {columns.x1, columns.y1, columns.z1, columns.x2};
    int group_blocks[kGroups + 1];
    columns.count = split_by_direction(table, columns, {sums[0], sums[1], sums[2]},
                                       columns.split_keys, order, index_bits, table.count, found,
                                       columns.split_order, group_blocks);
    zero_past(columns.count);
    fill_apart_blocks(table, order, columns.count, columns,
                      Directions{found[0], found[1], found[2], found[3]});
    fill_tree(columns, group_blocks);
    columns.in_table_order = false;
    return;
  } else {
    columns.count = table.count;
    zero_past(columns.count);
    // The boxes of the table's order are written at once; the split's only when it is taken.
    const double table_extents = fill_blocks(table, order, table.count, columns, true);
    columns.in_table_order = true;
    if (planes >= kMinSplitPlanes) {
      split_in_space({sums[0], sums[1], sums[2]}, columns.split_keys, order, index_bits, 0,
                     table.count);
      const double split_extents = fill_blocks(table, order, table.count, columns, false);
      columns.in_table_order = !(split_extents < kSplitGain * table_extents);
      if (columns.in_table_order) {
        for (int i = 0; i < table.count; ++i) order[i] = i;
      } else {
        fill_blocks(table, order, table.count, columns, true);
      }
    }
  }
  for (int i = 0; i < columns.count; ++i) {
    const Triangle& t = table.triangles[order[i]];
    columns.x0[i] = t.V0.x, columns.y0[i] = t.V0.y, columns.z0[i] = t.V0.z;
    columns.x1[i] = t.V1.x, columns.y1[i] = t.V1.y, columns.z1[i] = t.V1.z;
    columns.x2[i] = t.V2.x, columns.y2[i] = t.V2.y, columns.z2[i] = t.V2.z;
  }
}

}  // namespace tricrux
