// Trimming two models along their cut: which pieces of one model lie inside the other.
//
// Contract of this room:
// - Arithmetic as everywhere in the program: IEEE doubles, one operation at a time in the order
//   written, and no function of the maths library whose last bit a platform chooses (atan2 is
//   formed here from + - * / and the square root, which IEEE rounds correctly): the same bits on
//   every platform, compiler and instruction set.
// - It prints nothing; it allocates only in the vectors its callers pass, and in the work lists
//   of split_face, which each thread keeps from one face to the next.
#pragma once

#include "geometry/geometry.h"
#include "geometry/limits.h"

#include <vector>

namespace tricrux {

// The angle of the point (x, y) from the positive x axis, in [-pi, pi], as atan2 gives it within
// 1e-15 of its value (relative, or 1e-300 absolute): built here, so the same on every platform.
// 0 for (0, 0) and (0, x > 0), pi for (+0, x < 0) and -pi for (-0, x < 0); NaN where either
// is NaN or infinite (the program has no use for infinite arguments).
double portable_atan2(double y, double x);

// The solid angle that triangle t subtends at p, signed: positive where p lies behind the
// triangle, on the side its normal (V1 - V0) x (V2 - V0) points away from (as the faces of a
// closed surface, normals out, are seen from inside), in [-2 pi, 2 pi]; 0 where p lies in the
// triangle's plane. By van Oosterom and Strackee's formula, tan(omega / 2) =
// a . (b x c) / (|a||b||c| + (a . b)|c| + (a . c)|b| + (b . c)|a|), a, b, c the corners less p.
double solid_angle(const Vec3& p, const Triangle& t);

// The generalized winding number of p with respect to count triangles with their fronts
// (Orientation): the sum of their solid angles at p, turned over where the front is -1 and left
// out where it is 0, in table order, over 4 pi. 1 inside a closed surface whose fronts face out, 0 outside; for an
// open or imperfect surface a value between, which 0.5 divides into inside and outside.
double winding_number(const Vec3& p, const Triangle* triangles, const Orientation* fronts,
                      int count);

// A plane of projection: the axis drop left out, u and v the other two in turn (y z, z x, x y),
// so that a face seen along the axis where its normal is largest keeps its shape and its turn
// (the sign of that component). largest_axis gives that axis for a normal.
struct Projection {
  int drop;
  double u(const Vec3& p) const { return drop == 0 ? p.y : drop == 1 ? p.z : p.x; }
  double v(const Vec3& p) const { return drop == 0 ? p.z : drop == 1 ? p.x : p.y; }
  double along(const Vec3& p) const { return drop == 0 ? p.x : drop == 1 ? p.y : p.z; }
};
inline int largest_axis(const Vec3& n) {
  const double ax = n.x < 0 ? -n.x : n.x, ay = n.y < 0 ? -n.y : n.y, az = n.z < 0 ? -n.z : n.z;
  return ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
}

// -1, 0 or 1: the sign of (b - a) x (c - a) for points a, b, c of a plane, exactly (the plain
// value where it lies beyond its rounding, which is nearly always, else an exact sum of the
// products), so that a point on a line is on it and no rounding tells a side wrong. The
// coordinates must be finite and the products of their differences normal numbers.
int orientation_sign(double au, double av, double bu, double bv, double cu, double cv);

// Points of a split face within this distance (L1) of one another are one point, and a point
// within it of an edge is taken onto the edge: the condensing's own shortest segment, so that no
// piece is thinner than the shortest line the cut keeps.
constexpr double kSnapDistance = kShortestSegment;

// Splits face along count segments of the cut that lie on it (as the pair test gives them: on the
// face but for rounding). pieces gets triangles that cover the face, each in its plane with its
// winding (by the right-hand rule their normals point as the face's), that meet one another
// corner to corner (no corner of one inside an edge of another), and whose edges form every
// segment as a chain; segment ends within kSnapDistance of a corner or an edge are taken onto it.
// A face with no segment, without area or with a point that is not finite gives itself alone.
// Returns how many segments were left out, having a point that is not finite; the pieces cover
// the face all the same. With along_cut, each piece's bit k tells that its edge from corner k to
// corner k + 1 (V0, V1, V2) lies along the cut.
int split_face(const Triangle& face, const Segment* cut, int count, std::vector<Triangle>& pieces,
               std::vector<unsigned char>* along_cut = nullptr);

// The faces of a model in a tree for its winding number: each node a part of the faces, with
// their dipole (the sum of their area vectors, turned by their fronts), their centre, the
// radius about it that holds them and their moments about it. Faces with a coordinate that is not finite are kept loose.
struct WindingTree {
  struct Node {
    Vec3 centre;
    double radius;
    Vec3 dipole;
    // The faces' first moment about the centre, the sum of each one's area vector (x) (its
    // centre - centre), by its symmetric part: xx, yy, zz, xy, yz, zx.
    double moment[6];
    // And their second: for each component j of the area vectors, the sum over the faces of
    // area vector j times the mean of (x - centre) (x - centre)^T over the face: xx, yy, zz,
    // xy, yz, zx of j = x, then y, then z.
    double third[18];
    // What a point's sum takes of the second moment, formed from it once: the coefficients of
    // its cubic form, the sum over j, k, l of H_j,kl r_j r_k r_l (of xxx, yyy, zzz, xxy, xxz,
    // yyx, yyz, zzx, zzy, xyz), and the vector of its traces, 2 t + s with t_l the sum over j
    // of H_j,jl and s_j of H_j,kk, that meets r in the rest of its term.
    double cubic[10];
    Vec3 traces;
    int first, count;  // of order
    int left, right;   // -1 for a leaf
  };
  std::vector<Node> nodes;  // the root first
  std::vector<int> order;   // the faces by node
  // The faces' corners in that order, each coordinate a column (V0.x, V0.y, V0.z, V1.x, ...,
  // V2.z, count apiece), and their fronts as +1, -1 or 0: the leaves' faces side by side.
  std::vector<double> corners, signs;
  std::vector<int> loose;
  const Triangle* triangles = nullptr;
  const Orientation* fronts = nullptr;
};

// Builds tree over count triangles and their fronts (which it keeps pointers to).
void build_winding_tree(const Triangle* triangles, const Orientation* fronts, int count,
                        WindingTree& tree);

// The winding number of p as winding_number gives it, parts of the model far from p (beyond
// twice their radius) counted by their expansion to the second order: within a few hundredths
// of the exact value away from the surface, in about the logarithm of the faces' count.
double tree_winding_number(const WindingTree& tree, const Vec3& p);

// A segment of the cut with the triangles it lies on (table indices): triangle1 of model 1,
// triangle2 of model 2, as the sweep tells them.
struct FoundSegment {
  Segment segment;
  int triangle1, triangle2;
};

// Where a piece of one model lies against the other model: outside or inside it, or on one of
// its faces (in its plane, by the pair test's coplanar path, and within it), the two facing the
// same way or each other (by their fronts where both are known, else the same way).
enum class Side : signed char { kOutside, kInside, kOnSameWay, kOnFacing };

struct TrimPiece {
  Triangle triangle;  // in the winding of the triangle it is a piece of
  int face;           // that triangle of the model (table index)
  Side side;
};

// One model trimmed against the other.
struct TrimmedModel {
  std::vector<TrimPiece> pieces;  // every triangle of the model, whole or in pieces, in table order
  int split = 0;                  // triangles that the cut split
  int segments_left = 0;          // segments split_face left out (not finite)
  int inside_tests = 0;           // points tested against the other model
  // The other model's fronts are all known, and the inside test was its winding number; else no
  // front was used: a point is inside where most of three rays from it (along x, y and z) cross
  // the other model's faces an odd number of times.
  bool by_winding = true;
};

// A face of model 1 and a face of model 2 (table indices) that lie in one plane and overlap: the
// pair test takes its coplanar path and answers 1, so the cut has no segment of theirs.
struct CoplanarPair {
  int triangle1, triangle2;
};

// Every such pair of two models, model 1's faces in table order and each one's partners in
// theirs, into pairs. Faces looked at together are those whose unit normals lie within 2e-4 a
// component and whose planes within 1e-3 of one another (a face that lies in another's plane by
// the pair test's tolerance and is tilted more is a few thousandths of a unit across).
void find_coplanar_pairs(const TriangleTable& model1, const TriangleTable& model2,
                         std::vector<CoplanarPair>& pairs);

// The parts of other's three edges that lie within face, seen along the axis where face's
// normal is largest (other lying in face's plane, but for rounding): up to three segments, with
// their ends on other's edges, into segments. Returns how many.
int edges_within(const Triangle& face, const Triangle& other, Segment* segments);

// Splits every triangle of each model along the segments of the cut that lie on it
// (split_face), and along the edges of the other model's faces that lie in its plane
// (find_coplanar_pairs, edges_within); tells the pieces within such a face on it (Side's kOn...)
// and each other piece inside or outside the other model: inside where the other
// model's winding number at a point inside the piece is 0.5 or more (by its tree, where all the
// other model's fronts are known), else by the rays. Pieces that the cut does not part, across edges they share
// exactly, lie on one side together: one point is tested for each such part (the middle of its
// largest piece), so that the tests grow with the parts the cut makes, not with the pieces.
void trim_models(const TriangleTable& model1, const Orientation* fronts1,
                 const TriangleTable& model2, const Orientation* fronts2,
                 const std::vector<FoundSegment>& cut, TrimmedModel& trimmed1,
                 TrimmedModel& trimmed2);

// Whether p lies inside the model (count triangles) by no front at all: most of three rays from
// p, along x, y and z, cross its faces an odd number of times (a ray that meets an edge or a
// corner exactly has no vote; none left: outside).
bool inside_by_rays(const Vec3& p, const Triangle* triangles, int count);

}  // namespace tricrux
