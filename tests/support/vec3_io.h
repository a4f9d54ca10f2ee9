// Comparison and printing of Vec3 for test assertions (beside Vec3, so argument lookup finds them).
#pragma once

#include "geometry/geometry.h"

#include <cctype>
#include <ostream>
#include <string>

namespace tricrux {

inline bool operator==(const Vec3& a, const Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

inline std::ostream& operator<<(std::ostream& os, const Vec3& v) {
  return os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// A case's prose name as a test name.
inline std::string test_name(const std::string& prose) {
  std::string name;
  for (char ch : prose) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace tricrux
