// Triangle intersection geometry: points, triangles, and the exact tests of two triangles in space.
//
// Contract of this room:
// - Plain records of doubles; the tests read their inputs by reference and answer 1 or 0, handing
//   further results back through output references. Which output is written on which path is part
//   of each function's contract (documented below) and is relied on by the callers.
// - Every product, sum, difference and quotient is one IEEE double operation in the order and
//   grouping written in the sources. The build never contracts a*b+c into a fused multiply-add and
//   never evaluates in a wider format, so a result is the same to the last bit everywhere.
// - No allocation, no state, no square root, no normalisation, one tolerance (kPlaneTolerance).
#pragma once

#include <cfloat>
#include <cmath>

namespace tricrux {

static_assert(FLT_EVAL_METHOD == 0, "doubles must be evaluated in double precision, not wider");

struct Vec3 {
  double x, y, z;
};

struct Triangle {
  Vec3 V0, V1, V2;  // in the order in which the file gives the points
};

constexpr int kMaxTriangles = 1000;  // per input file

struct TriangleTable {
  Triangle triangles[kMaxTriangles];  // file order, indices 0 .. count - 1
  int count;
};

// A plane value (normal . X + offset, with an unnormalised normal) of smaller magnitude counts as 0.
constexpr double kPlaneTolerance = 1e-6;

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

// The box lo .. hi widened to take in p, axis by axis (a NaN coordinate leaves its axis as it is).
inline void include_point(Vec3& lo, Vec3& hi, const Vec3& p) {
  lo = Vec3{p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
  hi = Vec3{p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
}

// The axis where spread is largest, ties to the lower axis.
inline int widest_axis(const Vec3& spread) {
  return spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
}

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

// One triangle's interval on the planes' common line. proj_* are the vertices' coordinates along the
// chosen axis, dist_* their plane values against the other triangle (after the tolerance), and
// dist_01, dist_02 the caller's products dist_0*dist_1 and dist_0*dist_2.
// Returns 1, writing nothing, when all three plane values are 0; otherwise writes the interval's
// two values (unsorted) and the points where they lie, and returns 0.
int compute_intervals_isectline(const Vec3& vert_0, const Vec3& vert_1, const Vec3& vert_2,
                                double proj_0, double proj_1, double proj_2,
                                double dist_0, double dist_1, double dist_2,
                                double dist_01, double dist_02,
                                double& cross_val_0, double& cross_val_1,
                                Vec3& cross_pt_0, Vec3& cross_pt_1);

// Where the edges lone->other_1 and lone->other_2 cross the plane whose values they were given.
// Always writes all four outputs: cross_val_0 / cross_pt_0 on the first edge, cross_val_1 /
// cross_pt_1 on the second. The lone plane value must differ from both others (else t is 0/0).
void isect2(const Vec3& lone, const Vec3& other_1, const Vec3& other_2,
            double proj_lone, double proj_other_1, double proj_other_2,
            double dist_lone, double dist_other_1, double dist_other_2,
            double& cross_val_0, double& cross_val_1, Vec3& cross_pt_0, Vec3& cross_pt_1);

// Overlap of two triangles in one plane, in the projection that drops the coordinate where normal
// (the first triangle's, any length, zero allowed) is largest. Closed edges: contact counts.
// Returns 1 when any edge pair meets or either triangle's V0 lies strictly inside the other.
int coplanar_tri_tri(const Vec3& normal, const Vec3& p0, const Vec3& p1, const Vec3& p2,
                     const Vec3& q0, const Vec3& q1, const Vec3& q2);

// The triangles of one table stored coordinate by coordinate, so that one triangle can be tested
// against several triangles of the other model at once with vector instructions. The columns
// hold the triangles in the table's order or in one that keeps neighbours in space together,
// whichever gives the blocks the smaller boxes; order[] maps a column back to the table.
constexpr int kColumnPadding = 4;  // the widest vector used, in doubles
constexpr int kMaxColumns = (kMaxTriangles + kColumnPadding - 1) / kColumnPadding * kColumnPadding;

// Consecutive columns whose box is tested against a plane at once. Smaller blocks have tighter
// boxes, so more of them lie off a plane, but cost more box tests: on the 280 pairs that
// scripts/measure-pairs.sh measures, 16 ran 0.14 instructions a pair faster than 32 on average
// (up to 0.7 for a round part against itself, 0.1 on the two hair pieces), and 8 slower.
constexpr int kBlock = 16;
constexpr int kMaxBlocks =
    ((kMaxTriangles + kBlock - 1) / kBlock + kColumnPadding - 1) / kColumnPadding * kColumnPadding;

struct TriangleColumns {
  double x0[kMaxColumns], y0[kMaxColumns], z0[kMaxColumns];
  double x1[kMaxColumns], y1[kMaxColumns], z1[kMaxColumns];
  double x2[kMaxColumns], y2[kMaxColumns], z2[kMaxColumns];
  int order[kMaxColumns];    // the table index of the triangle in each column
  // Each triangle's plane, from triangle_plane, in table order, coordinate by coordinate.
  double normal_x[kMaxColumns], normal_y[kMaxColumns], normal_z[kMaxColumns];
  double offset[kMaxColumns];
  // The largest (|normal.x| + |normal.y|) + |normal.z| and |offset| over those planes; NaN when
  // a plane has a coordinate that is not finite.
  double normal_reach, offset_reach;
  // Per block of kBlock columns, coordinate by coordinate: the box of their vertices and the
  // largest magnitude of each coordinate; a block with a coordinate that is not finite has NaN
  // magnitudes, so its box proves nothing.
  double low_x[kMaxBlocks], low_y[kMaxBlocks], low_z[kMaxBlocks];
  double high_x[kMaxBlocks], high_y[kMaxBlocks], high_z[kMaxBlocks];
  double reach_x[kMaxBlocks], reach_y[kMaxBlocks], reach_z[kMaxBlocks];
  bool in_table_order;  // order[] is 0, 1, 2, ...
  int count;  // triangles; the places after them hold zeros
};

// The normal of triangle j (a table index) of the columns' table.
inline Vec3 normal_of(const TriangleColumns& columns, int j) {
  return Vec3{columns.normal_x[j], columns.normal_y[j], columns.normal_z[j]};
}

// Copies table into columns, in the order that gives its blocks the smaller boxes, and forms
// each triangle's plane and each block's box. planes is how many planes will be tested against
// the columns: below kMinSplitPlanes the order split in space is not tried, since it cannot save
// as much as finding it costs.
constexpr int kMinSplitPlanes = 300;
void fill_columns(const TriangleTable& table, TriangleColumns& columns,
                  int planes = kMaxTriangles);

// The first rejection of tri_tri_intersect_with_isectline for triangle A, given by its plane (from
// triangle_plane), against every triangle of b. Writes into survivors, in increasing order, the
// indices j of the triangles whose pair with A passes it, and returns how many. For every other j
// the pair test returns 0 and writes nothing. Every lane performs the pair test's own IEEE
// operations, so the answer is the same bit for bit.
// Chooses, once, the widest variant of the filter that this machine runs.
int plane_a_survivors(const Vec3& normal_a, double offset_a, const TriangleColumns& b,
                      int (&survivors)[kMaxTriangles]);

// The second rejection of tri_tri_intersect_with_isectline for triangle A (a0, a1, a2) against
// the planes of triangles survivors[0 .. count) of b (as plane_a_survivors leaves them): keeps,
// in their order, those whose plane A neither lies strictly on one side of nor lies in (all
// three of A's plane values 0), and returns how many; values[k] gets A's plane values against
// the plane of the kept survivors[k], as plane_values forms them with the plane from
// triangle_plane, bit for bit but for the sign of a NaN (which the order a compiler gives a
// product's operands decides). For the others the pair test gives no segment: it returns 0 and
// writes nothing, or, for A in B's plane, only sets its coplanar flag. Every lane performs the
// pair test's own IEEE operations.
int plane_b_survivors(const Vec3& a0, const Vec3& a1, const Vec3& a2, const TriangleColumns& b,
                      int (&survivors)[kMaxTriangles], int count,
                      PlaneValues (&values)[kMaxTriangles]);

// The last rejection of tri_tri_intersect_with_isectline for triangle A, with its plane
// (normal_a, offset_a), against survivors[0 .. count) of b_table (b its columns), as
// plane_b_survivors leaves them with A's plane values in values: keeps, in their order and
// with their values, those where both triangles have an interval on the planes' common line and
// the intervals overlap, that is the pairs for which pair_segment gives kPairSegment, and returns
// how many. For the others it gives kPairCoplanar or kPairApart: no segment. Every lane performs
// pair_segment's own IEEE operations up to its overlap test. Of the pairs that give a segment,
// some are proved to give a segment of L1 length 0 (the triangles touch at one vertex): those
// are added to points, not kept. Where the widest variant here has two lanes, it keeps them all
// and adds nothing: that costs less than sorting them out.
int interval_survivors(const Triangle& a, const Vec3& normal_a, double offset_a,
                       const TriangleTable& b_table, const TriangleColumns& b,
                       int (&survivors)[kMaxTriangles], int count,
                       PlaneValues (&values)[kMaxTriangles], int& points);

// A segment that the pair test gives for triangle A against a triangle of the other model.
struct FoundSegment {
  Vec3 p, q;
};

// pair_segment for triangle a, with its plane (normal_a, offset_a), against each of the
// survivors[0 .. count) of b's table as the rejections leave them, values[k] being A's plane
// values against the plane of survivors[k]: writes the pairs that give a segment into found, in
// the survivors' order, and returns how many. B's plane values against A's are formed here, and
// A's again where a value is NaN, so that every sign is the scalar test's own.
int survivor_segments(const Triangle& a, const Vec3& normal_a, double offset_a,
                      const TriangleTable& b, const TriangleColumns& columns,
                      const int (&survivors)[kMaxTriangles], const PlaneValues (&values)[kMaxTriangles],
                      int count, FoundSegment (&found)[kMaxTriangles]);

// The variants of the filter: the one built for the target (two lanes on plain x86-64, four with
// -march=native on an AVX machine), and one for AVX2 chosen at run time where it was built in.
enum class FilterVariant { kBuilt, kAvx2 };

// Whether variant was built in and this machine can run it.
bool filter_variant_runs(FilterVariant variant);

// plane_a_survivors, plane_b_survivors and interval_survivors with the variant forced (it must
// run here), for comparing the variants.
int plane_a_survivors_with(FilterVariant variant, const Vec3& normal_a, double offset_a,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles]);
int plane_b_survivors_with(FilterVariant variant, const Vec3& a0, const Vec3& a1, const Vec3& a2,
                           const TriangleColumns& b, int (&survivors)[kMaxTriangles], int count,
                           PlaneValues (&values)[kMaxTriangles]);
int interval_survivors_with(FilterVariant variant, const Triangle& a, const Vec3& normal_a,
                            double offset_a, const TriangleTable& b_table,
                            const TriangleColumns& b, int (&survivors)[kMaxTriangles], int count,
                            PlaneValues (&values)[kMaxTriangles], int& points);

}  // namespace tricrux
