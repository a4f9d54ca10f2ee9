// The generalized winding number (Jacobson, Kavan and Sorkine-Hornung, 2013) from the solid angles
// of the faces, with an arctangent of the program's own.
#include "trim/trim.h"

#include <cmath>
#include <limits>

namespace tricrux {

namespace {

constexpr double kPi = 3.14159265358979323846;

// atan(t) for 0 <= t <= tan(pi / 8): t + t z P(z) / Q(z), z = t^2, with the rational
// approximation of Cephes' atan (relative error below 1e-16 on this range), each step one IEEE
// operation.
double atan_small(double t) {
  const double z = t * t;
  const double p = ((((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z -
                      7.500855792314704667340e1) * z - 1.228866684490136173410e2) * z -
                    6.485021904942025371773e1);
  const double q = (((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                      4.328810604912902668951e2) * z + 4.853903996359136964868e2) * z +
                    1.945506571482613964425e2);
  return t + t * (z * p / q);
}

// atan(t) for t >= 0, reduced to atan_small: above tan(3 pi / 8) by pi / 2 - atan(1 / t),
// above tan(pi / 8) by pi / 4 + atan((t - 1) / (t + 1)).
double atan_positive(double t) {
  constexpr double kTan3Pi8 = 2.414213562373095048802;
  constexpr double kTanPi8 = 0.414213562373095048802;
  if (t > kTan3Pi8) return kPi / 2 - atan_small(1.0 / t);
  if (t > kTanPi8) return kPi / 4 + atan_small((t - 1.0) / (t + 1.0));
  return atan_small(t);
}

}  // namespace

double portable_atan2(double y, double x) {
  if (y != y || x != x || std::isinf(x) || std::isinf(y)) return std::numeric_limits<double>::quiet_NaN();
  if (y == 0) return x < 0 ? (std::signbit(y) ? -kPi : kPi) : 0.0;
  if (x == 0) return y > 0 ? kPi / 2 : -kPi / 2;
  const double ay = std::fabs(y), ax = std::fabs(x);
  // The smaller over the larger, so that the quotient neither overflows nor loses the angle.
  const double angle = ay <= ax ? atan_positive(ay / ax) : kPi / 2 - atan_positive(ax / ay);
  const double turned = x > 0 ? angle : kPi - angle;
  return y > 0 ? turned : -turned;
}

double solid_angle(const Vec3& p, const Triangle& t) {
  const Vec3 a = sub(t.V0, p), b = sub(t.V1, p), c = sub(t.V2, p);
  const double la = std::sqrt(dot(a, a)), lb = std::sqrt(dot(b, b)), lc = std::sqrt(dot(c, c));
  const double numerator = dot(a, cross(b, c));
  const double denominator = ((la * lb * lc + dot(a, b) * lc) + dot(a, c) * lb) + dot(b, c) * la;
  if (numerator == 0) return 0.0;  // on the plane (or at a corner): no angle, whatever the sign
  return 2.0 * portable_atan2(numerator, denominator);
}

double winding_number(const Vec3& p, const Triangle* triangles, const Orientation* fronts,
                      int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    if (fronts[i] == 0) continue;
    const double omega = solid_angle(p, triangles[i]);
    sum = fronts[i] > 0 ? sum + omega : sum - omega;
  }
  return sum / (4.0 * kPi);
}

}  // namespace tricrux
