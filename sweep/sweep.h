// The sweep: every triangle of file 1 against every triangle of file 2, keeping the segments of
// the pairs that cut through each other.
//
// Contract of this room:
// - The result is exactly that of tri_tri_intersect_with_isectline on every pair in file order
//   (file 1 outer), bit for bit: the rejections in lanes perform the pair test's own IEEE
//   operations, or prove from a block's box (against A's plane, or far from A beyond both
//   tolerances) that they would reject, and the pairs left go through pair_segment itself.
// - One table of kernels (the three rejections) per instruction set built in, chosen once at the
//   first sweep; every table gives the same answer. No allocation: the work tables are placed in
//   the shared work memory; nothing is kept from one sweep to the next.
// - It prints nothing: each triangle of file 1 done is told to the caller's progress, and what
//   the sweep found comes back in its result.
#pragma once

#include "geometry/geometry.h"

#include <cstddef>
#include <cstdint>

namespace tricrux {

// Called with each triangle of file 1 (its index) once it has been tested against all of file 2.
struct SweepProgress {
  void* context;
  void (*triangle_done)(void* context, int triangle);  // may be null
};

// How a sweep ended, and how many segments it dropped as shorter than kShortestSegment.
enum class SweepEnd { kComplete, kTableFull, kNoMemory };
struct SweepResult {
  SweepEnd end;
  int small_lines;
};

// Whether file 2's blocks are found through their tree of boxes, which leaves out those off A's
// plane or too far from A a node at a time (the broad phase): where it pays (from
// kMinApartPlanes planes against kMinApartTriangles triangles), always, or never. Either way the
// sweep's result is the same, bit for bit; the choice is for speed, and for the tests.
enum class BroadPhase { kWherePays, kOn, kOff };

struct SweepKernels;
// What a caller may choose of how the sweep runs: the defaults are what the program runs.
struct SweepChoices {
  BroadPhase broad_phase = BroadPhase::kWherePays;
  const SweepKernels* kernels = nullptr;  // null: chosen_kernels()
  // Told each segment as it is stored, with the pair that gave it: triangle i of file 1 and j of
  // file 2 (may be null).
  void* context = nullptr;
  void (*segment_found)(void* context, int i, int j, const Segment& segment) = nullptr;
};

// Tests every triangle of file1 (outer loop) against every triangle of file2 (inner loop) and
// stores each crossing segment of l1 length kShortestSegment or more in segments, in the order
// found, with its ends as the pair test gave them; coplanar pairs add nothing. work is a block of
// at least sweep_work_bytes(file2.count) bytes (work_memory). Ends with kTableFull when a segment
// is found while the table is full and does not grow (segments.grow null, or at its limit), with
// kNoMemory when its grow found no memory: no later pair is tested, and the triangle being
// tested is not told done. Does not touch the direction classes.
SweepResult sweep_intersections(const TriangleTable& file1, const TriangleTable& file2,
                                SegmentTable& segments, void* work, const SweepProgress& progress,
                                const SweepChoices& choices = SweepChoices{});

// The bytes of work memory that sweep_intersections needs for a file 2 of count triangles.
std::size_t sweep_work_bytes(int count);

// The triangles of one table stored coordinate by coordinate, so that one triangle can be tested
// against several triangles of the other model at once with vector instructions. The columns
// hold the triangles in the table's order or in one that keeps neighbours in space together,
// whichever gives the blocks the smaller boxes; order[] maps a column back to the table. Every
// array lies in work memory (place_columns) and is padded past count as written below.
constexpr int kColumnPadding = 4;  // the widest vector used, in doubles

// Consecutive columns whose box is tested against a plane at once. Smaller blocks have tighter
// boxes, so more of them lie off a plane, but cost more box tests (bench/README.md has the
// measurements that chose 16).
constexpr int kBlock = 16;

// Columns ordered for the rejection of blocks apart come in parts (see columns.cpp): the flat
// faces at one height, where at least kMinLayer of them are, and the rest of each of four groups.
// Each part fills its last block with some of its own triangles again: for count triangles at
// most repeated_columns(count) columns past them, each the copy of one in its block, its order[]
// that one's index.
constexpr int kMinLayer = 64;
constexpr int repeated_columns(int count) { return (kBlock - 1) * (4 + count / kMinLayer); }

// Columns and blocks for count triangles, rounded up to whole vectors.
constexpr int padded_columns(int count) {
  return (count + kColumnPadding - 1) / kColumnPadding * kColumnPadding;
}
constexpr int padded_blocks(int count) {
  return ((count + kBlock - 1) / kBlock + kColumnPadding - 1) / kColumnPadding * kColumnPadding;
}

// Boxes of triangles, coordinate by coordinate, one place a box: of the columns' blocks, or of the
// nodes of their tree. The box of the vertices and the largest magnitude of each coordinate (NaN
// where a coordinate is not finite, so that the box proves nothing); for the rejection of blocks
// apart, the box of the triangles' normal directions (normal_direction; [-1, 1] on every axis
// where a normal has none) and their largest tolerance_reach.
struct BoxArrays {
  double *low_x, *low_y, *low_z;
  double *high_x, *high_y, *high_z;
  double *reach_x, *reach_y, *reach_z;
  double *direction_low_x, *direction_low_y, *direction_low_z;
  double *direction_high_x, *direction_high_y, *direction_high_z;
  double* tolerance;
};

// The boxes of the blocks gathered in a tree, for columns ordered for the rejection of blocks
// apart, so that a plane or a far triangle leaves out many blocks at one test. A node has one to
// kTreeFan children in a row, tested at once, in lanes: at level 0 blocks, above nodes of the
// level below, at the top one node. Below the top, no node takes children of two of the
// columns' groups (columns.cpp): each group has a subtree of its own, whose node boxes hold one
// kind of orientation. Node i of level l lies at start[l] + i in every array, which hold for it
// what the blocks' arrays hold for a block, over all the blocks it covers, and where its
// children begin (first_child) and how many there are (children). Each level's places are
// padded to kTreePadding, and the lanes may read kTreeFan - 1 places past a level's last node
// (the next level's, or padding after the top) and past the last block.
constexpr int kMaxTreeLevels = 32;
constexpr int kTreeFan = 4;
constexpr int kTreePadding = 4;
struct BoxTree : BoxArrays {
  int levels;
  int start[kMaxTreeLevels], count[kMaxTreeLevels];
  int *first_child, *children;
};

// The triangles' vertices, coordinate by coordinate: padded_columns(count) places each; the
// places after the triangles hold zeros.
struct VertexColumns {
  double *x0, *y0, *z0;
  double *x1, *y1, *z1;
  double *x2, *y2, *z2;
};

struct TriangleColumns : BoxArrays, VertexColumns {
  int* order;  // the table index of the triangle in each column
  // Each triangle's plane, from triangle_plane, in table order, coordinate by coordinate.
  double *normal_x, *normal_y, *normal_z;
  double* offset;
  // The largest (|normal.x| + |normal.y|) + |normal.z| and |offset| over those planes; NaN when
  // a plane has a coordinate that is not finite.
  double normal_reach, offset_reach;
  // (BoxArrays:) per block of kBlock columns, padded_blocks(count) places each, its box; the
  // directions and tolerances are written only where apart_tested.
  bool in_table_order;  // order[] is 0, 1, 2, ...
  // The columns are ordered for the rejection of blocks apart, which the sweep then uses, and
  // their blocks gathered in tree.
  bool apart_tested;
  BoxTree tree;
  int count;  // columns: the triangles, and those repeated (repeated_columns)
  // Work of fill_columns alone: whether each triangle's coordinates are all finite, the keys
  // that order the split in space (a place for each column), and an order of the triangles.
  bool* finite;
  std::uint64_t* split_keys;
  int* split_order;
  // Work of the first rejection: one bit per triangle, all clear between calls.
  std::uint64_t* kept_bits;
};

// n's direction up to sign: n divided by its component of largest magnitude (the first of equal
// ones), which makes that component 1 and the others at most 1 in magnitude, each rounded once;
// false, writing nothing, where n has a component that is not finite or none of magnitude 1e-100
// or more. (No square root: the sweep needs no library beyond the C++ runtime's.)
bool normal_direction(const Vec3& n, Vec3& direction);

// How far from its plane, as the pair test computes with it, a point of a triangle or one that
// its tolerance takes for on its plane can lie (see first_rejection.inc): the tolerance's reach
// 1e-6 / |n|_max and the plane's own error, 1e-14 (extent^3 / |n|_max + reach), with extent the
// largest side of the triangle's box and reach its largest coordinate magnitude; infinite where
// the normal is 0 or a value is not finite.
double tolerance_reach(const Vec3& normal, const Box& box, double reach);

// What the rejection of blocks apart needs of triangle A: its box, its coordinates' largest
// magnitude, its tolerance_reach and its normal's direction. Pairs of A are rejected this way
// only when within_far_reach: every coordinate finite and at most kFarReach in magnitude, so
// that no normal, plane value or cross product of normals overflows.
constexpr double kFarReach = 1e60;
struct FarBounds {
  Box box;
  double reach, tolerance;
  Vec3 direction;
  bool within_far_reach, has_direction;
};
FarBounds far_bounds(const Triangle& a, const Vec3& normal_a);

// Places the arrays of columns for count triangles in work (the bytes alone when its block is
// null).
void place_columns(WorkPlacement& work, int count, TriangleColumns& columns);

// The normal of triangle j (a table index) of the columns' table.
inline Vec3 normal_of(const TriangleColumns& columns, int j) {
  return Vec3{columns.normal_x[j], columns.normal_y[j], columns.normal_z[j]};
}

// Copies table into columns, in the order that gives its blocks the smaller boxes, and forms
// each triangle's plane and each block's box. planes is how many planes will be tested against
// the columns: below kMinSplitPlanes the order split in space is not tried, since it cannot save
// as much as finding it costs. From kMinApartPlanes planes against kMinApartTriangles
// triangles, the columns take the order of the rejection of blocks apart instead (apart_tested):
// by the axis of each normal's largest component, each group split in space; below, the
// rejection costs more than it saves (bench/README.md has the measurements).
constexpr int kMinSplitPlanes = 300;
constexpr int kMinApartPlanes = 1000;
constexpr int kMinApartTriangles = 2048;
// The columns' arrays are placed for at least table.count triangles. broad_phase kOn and kOff
// take the order of the rejection of blocks apart, or leave it, whatever planes is.
void fill_columns(const TriangleTable& table, TriangleColumns& columns,
                  int planes = kMinSplitPlanes, BroadPhase broad_phase = BroadPhase::kWherePays);

// The three rejections of tri_tri_intersect_with_isectline for triangle A against the triangles
// of b, in lanes. Each keeps, in increasing order and in place, the survivors whose pair passes
// it, and returns how many; for every other pair the pair test gives no segment. survivors and
// values have padded_columns(b.count) places.
struct SweepKernels {
  const char* name;  // the instruction set: "built" (the target's own) or "avx2"
  int lanes;         // doubles per vector

  // The first: A's plane (from triangle_plane) against every triangle of b: writes the indices
  // j whose triangle does not lie strictly on one side of it; the pair test returns 0 and writes
  // nothing for the others. Given far (A's far_bounds) and columns ordered for it
  // (apart_tested), it also leaves out the triangles within the plane's tolerance (all three
  // values snapped to 0: the pair test gives no segment, by its coplanar path or intervals
  // apart), and those of the blocks that lie so far from A that every pair's intervals on the
  // planes' common line are proved apart (neither a segment nor a point); otherwise neither.
  int (*first_rejection)(const Vec3& normal_a, double offset_a, const FarBounds* far,
                         const TriangleColumns& b, int* survivors);

  // The second: A (a0, a1, a2) against the planes of survivors[0 .. count): keeps those whose
  // plane A neither lies strictly on one side of nor lies in (all three plane values 0, where the
  // pair test only sets its coplanar flag); values[k] gets A's plane values against the plane of
  // the kept survivors[k], as plane_values forms them, bit for bit but for the sign of a NaN
  // (which the order a compiler gives a product's operands decides).
  int (*second_rejection)(const Vec3& a0, const Vec3& a1, const Vec3& a2,
                          const TriangleColumns& b, int* survivors, int count,
                          PlaneValues* values);

  // The last: keeps, with their values, the survivors for which pair_segment gives kPairSegment
  // (both triangles have an interval on the planes' common line and the intervals overlap).
  // Those proved to give a segment of L1 length 0 (the triangles touch at one vertex) are added
  // to points, not kept. Null where it costs more than the pairs it spares (two lanes).
  int (*last_rejection)(const Triangle& a, const Vec3& normal_a, double offset_a,
                        const TriangleTable& b_table, const TriangleColumns& b,
                        int* survivors, int count,
                        PlaneValues* values, int& points);
};

// The kernel tables this machine runs, the built one first; returns how many (at most
// kMaxKernelTables). The sweep uses the last, the widest.
constexpr int kMaxKernelTables = 2;
int runnable_kernels(const SweepKernels* (&tables)[kMaxKernelTables]);

// The widest table this machine runs, chosen at the first call.
const SweepKernels& chosen_kernels();

// pair_segment for triangle a, with its plane (normal_a, offset_a), against each of the
// survivors[0 .. count) of b's table as the rejections leave them, values[k] being A's plane
// values against the plane of survivors[k]: writes the pairs that give a segment into found, in
// the survivors' order, and their indices into survivors[0 .. n), and returns how many, n. B's
// plane values against A's are formed here, and A's again where a value is NaN, so that every
// sign is the scalar test's own.
int survivor_segments(const Triangle& a, const Vec3& normal_a, double offset_a,
                      const TriangleTable& b, const TriangleColumns& columns,
                      int* survivors, const PlaneValues* values,
                      int count, Segment* found);

}  // namespace tricrux
