/*
 * Tells by device and inode whether two names or streams mean one file, so that another spelling
 * or a link is seen through.
 */
#include "driver/driver.h"

#include <sys/stat.h>

namespace tricrux {

namespace {

bool same_file(const struct stat& a, FILE* stream) {
  struct stat b;
  return fstat(fileno(stream), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2) {
  struct stat out;
  if (stat(output_path, &out) != 0) return false;  // no such file yet: nothing to clobber
  return same_file(out, in1) || same_file(out, in2);
}

// A path that stat cannot reach matches nothing, not even itself.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace tricrux
