// Trimming two models along their cut: which pieces of one model lie inside the other.
//
// Contract of this room:
// - Arithmetic as everywhere in the program: IEEE doubles, one operation at a time in the order
//   written, and no function of the maths library whose last bit a platform chooses (atan2 is
//   formed here from + - * / and the square root, which IEEE rounds correctly): the same bits on
//   every platform, compiler and instruction set.
// - It prints nothing and allocates nothing.
#pragma once

#include "geometry/geometry.h"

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

}  // namespace tricrux
