// Geometry: the definitions every stage shares (points, triangles, segments and their tables,
// planes and plane values, the L1 measures, the limits) and the exact tests of two triangles.
//
// Contract of this room:
// - Plain records of doubles; the tests read their inputs by reference and answer 1 or 0, handing
//   further results back through output references. Which output is written on which path is part
//   of each function's contract (documented below) and is relied on by the callers.
// - Every product, sum, difference and quotient is one IEEE double operation in the order and
//   grouping written in the sources. The build never contracts a*b+c into a fused multiply-add and
//   never evaluates in a wider format, so a result is the same to the last bit everywhere.
// - The tests allocate nothing, keep no state, take no square root and normalise nothing; one
//   tolerance (kPlaneTolerance). work_memory alone sets memory aside, for the stages' work tables.
// - Every limit and tolerance, and the vocabulary of failures, stand in limits.h.
#pragma once

#include "geometry/limits.h"

#include <cfloat>
#include <cmath>
#include <cstddef>

namespace tricrux {

static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated in double precision, not wider");

struct Vec3 {
  double x, y, z;
};

struct Triangle {
  Vec3 V0, V1, V2;  // in the order in which the file gives the points
};

// Which side of a triangle is its front: +1 where its points, in order, run counter-clockwise
// seen from the front (by the right-hand rule its normal (V1 - V0) x (V2 - V0) points to the
// front), -1 where they run clockwise, 0 where no front is known.
using Orientation = signed char;

// The triangles of one model, in storage that the caller owns (a fixed table of kMaxTriangles,
// or one sized to the model before the stages run).
struct TriangleTable {
  Triangle* triangles;  // file order, indices 0 .. count - 1
  int count;
  int capacity;         // places in triangles
};

// Axis-aligned box, closed on every side; empty when min > max on an axis.
struct Box {
  Vec3 min, max;
};

// box widened to take in p, axis by axis (a NaN coordinate leaves its axis as it is).
inline void include_point(Box& box, const Vec3& p) {
  box.min = Vec3{p.x < box.min.x ? p.x : box.min.x, p.y < box.min.y ? p.y : box.min.y,
                 p.z < box.min.z ? p.z : box.min.z};
  box.max = Vec3{p.x > box.max.x ? p.x : box.max.x, p.y > box.max.y ? p.y : box.max.y,
                 p.z > box.max.z ? p.z : box.max.z};
}

struct Segment {
  Vec3 P, Q;
};

// Direction classes: 0 a segment alone in its direction (or not classed yet), n > 0 its class
// number, kMergedAway a segment absorbed by an earlier one (not written).
constexpr int kMergedAway = -1;

// What a table's grow did: made room, or found none within its limit or in memory.
enum class Growth { kGrown, kAtLimit, kNoMemory };

// The segments found, in storage that the caller owns. A fixed table has no grow; a table that
// may grow doubles its capacity a few times in a run, never a segment at a time.
struct SegmentTable {
  Segment* segments;     // discovery order, indices 0 .. count - 1
  int* direction_class;  // as many places as segments
  int count;
  int capacity;
  // Makes room for more segments (a larger capacity, the stored ones kept), given grow_context;
  // null for a table of fixed capacity.
  Growth (*grow)(SegmentTable& table, void* context);
  void* grow_context;
};

// Every length and gap between segments is one of these L1 measures, never the Euclidean norm.
// (|a.x - b.x| + |a.y - b.y|) + |a.z - b.z|, summed in that order.
inline double l1_distance(const Vec3& a, const Vec3& b) {
  return (std::fabs(a.x - b.x) + std::fabs(a.y - b.y)) + std::fabs(a.z - b.z);
}

// (|v.x| + |v.y|) + |v.z|, summed in that order.
inline double l1_length(const Vec3& v) {
  return (std::fabs(v.x) + std::fabs(v.y)) + std::fabs(v.z);
}

// The stages of a run that need large work tables (the sweep, the condensing) run one after the
// other and hand each other nothing through them, so their tables share one block, set aside
// once: a run touches fewer pages. Each stage says how many bytes its tables take for a given
// size and places them there on entry. kWorkBytes hold them for the fixed tables.
constexpr std::size_t kWorkBytes = 256 * 1024;

// A block of at least bytes: the one static block of kWorkBytes where that suffices (no
// allocation), otherwise a large_block (system.h) kept for later calls (the previous one is
// released); nullptr when there is not that much memory. The block's contents are not kept.
void* work_memory(std::size_t bytes);

// Arrays placed one after another in a block of work memory, each on a cache line. With a null
// block only the bytes are counted, so a stage's size and its placement are one piece of code.
struct WorkPlacement {
  unsigned char* block;  // null: count only
  std::size_t used;
};

template <class T>
T* place(WorkPlacement& work, std::size_t count) {
  work.used = (work.used + 63) / 64 * 64;
  T* at = work.block ? reinterpret_cast<T*>(work.block + work.used) : nullptr;
  work.used += count * sizeof(T);
  return at;
}

// A stage's placement of its tables for count items: place_work(placement, count, work) sets
// work's pointers with place(). The bytes it takes (the same code run with no block), and the
// tables placed in block, which holds at least that many.
template <class Work>
std::size_t placed_bytes(void (*place_work)(WorkPlacement&, int, Work&), int count) {
  WorkPlacement placement{nullptr, 0};
  Work work;
  place_work(placement, count, work);
  return placement.used;
}

template <class Work>
void place_in(void* block, void (*place_work)(WorkPlacement&, int, Work&), int count, Work& work) {
  WorkPlacement placement{static_cast<unsigned char*>(block), 0};
  place_work(placement, count, work);
}

inline Vec3 sub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }

inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// (a.x*b.x + a.y*b.y) + a.z*b.z, summed in that order.
inline double dot(const Vec3& a, const Vec3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// Plane of a triangle as the pair test forms it: normal = (v1 - v0) x (v2 - v0), never normalised,
// and offset = -(normal . v0).
inline void triangle_plane(const Vec3& v0, const Vec3& v1, const Vec3& v2, Vec3& normal,
                           double& offset) {
  normal = cross(sub(v1, v0), sub(v2, v0));
  offset = -dot(normal, v0);
}

// Coordinate number axis (0 = x, 1 = y, 2 = z).
inline double coord(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A plane value closer to 0 than the tolerance counts as exactly +0.0: the vertex lies on the plane.
inline double snap_plane_value(double value) {
  return std::fabs(value) < kPlaneTolerance ? 0.0 : value;
}

// Plane values of three points against a plane, snapped, with the products that decide whether
// the points lie strictly on one side: d01 = d0*d1 and d02 = d0*d2.
struct PlaneValues {
  double d0, d1, d2, d01, d02;
};

// All three values are formed before any is snapped.
inline PlaneValues plane_values(const Vec3& normal, double offset, const Vec3& p0, const Vec3& p1,
                                const Vec3& p2) {
  PlaneValues v;
  v.d0 = dot(normal, p0) + offset;
  v.d1 = dot(normal, p1) + offset;
  v.d2 = dot(normal, p2) + offset;
  v.d0 = snap_plane_value(v.d0);
  v.d1 = snap_plane_value(v.d1);
  v.d2 = snap_plane_value(v.d2);
  v.d01 = v.d0 * v.d1;
  v.d02 = v.d0 * v.d2;
  return v;
}

// All three points strictly on one side, none within the tolerance (a NaN never is).
inline bool strictly_one_side(const PlaneValues& v) { return v.d01 > 0.0 && v.d02 > 0.0; }

// Moller's interval-overlap test of triangle A (a0, a1, a2) against triangle B (b0, b1, b2), in the
// variant that yields the segment where they meet.
// Outputs, by path:
//   B or A strictly on one side of the other's plane  -> returns 0; writes nothing
//   A lies in B's plane (all of A's plane values 0)   -> returns coplanar_tri_tri(); coplanar_flag = 1
//   intervals apart, or B has no interval             -> returns 0; coplanar_flag = 0
//   intervals overlap                                 -> returns 1; coplanar_flag = 0, seg_p, seg_q
// A written segment runs towards increasing coordinate along the axis where the planes' common
// line is longest (seg_p's coordinate <= seg_q's); both ends lie on the triangles' edges.
int tri_tri_intersect_with_isectline(const Vec3& a0, const Vec3& a1, const Vec3& a2,
                                     const Vec3& b0, const Vec3& b1, const Vec3& b2,
                                     int& coplanar_flag, Vec3& seg_p, Vec3& seg_q);

// The pair test after its two rejections, for a caller that has formed both planes itself:
// normal_a and normal_b from triangle_plane, da = A's plane values against B's plane and db = B's
// against A's, neither strictly on one side. The same arithmetic, and the paths:
//   kPairCoplanar  A lies in B's plane: the pair test goes on to coplanar_tri_tri, with no segment
//   kPairApart     intervals apart, or B has no interval
//   kPairSegment   intervals overlap; seg_p, seg_q written as the pair test writes them
// Nothing is written on the other paths.
enum PairPath { kPairCoplanar, kPairApart, kPairSegment };
PairPath pair_segment(const Vec3& a0, const Vec3& a1, const Vec3& a2, const Vec3& b0,
                      const Vec3& b1, const Vec3& b2, const Vec3& normal_a, const Vec3& normal_b,
                      const PlaneValues& da, const PlaneValues& db, Vec3& seg_p, Vec3& seg_q);

// Overlap of two triangles in one plane, in the projection that drops the coordinate where normal
// (the first triangle's, any length, zero allowed) is largest. Closed edges: contact counts.
// Returns 1 when any edge pair meets or either triangle's V0 lies strictly inside the other.
int coplanar_tri_tri(const Vec3& normal, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                     const Vec3& q0, const Vec3& q1, const Vec3& q2);

}  // namespace tricrux
