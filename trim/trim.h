// Trimming two models along their cut: which pieces of one model lie inside the other.
//
// Contract of this room:
// - Arithmetic as everywhere in the program: IEEE doubles, one operation at a time in the order
//   written, and no function of the maths library whose last bit a platform chooses (atan2 is
//   formed here from + - * / and the square root, which IEEE rounds correctly): the same bits on
//   every platform, compiler and instruction set.
// - It prints nothing; it allocates only in the vectors its callers pass.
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
// the face all the same.
int split_face(const Triangle& face, const Segment* cut, int count, std::vector<Triangle>& pieces);

}  // namespace tricrux
