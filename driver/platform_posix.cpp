// The calls whose form differs between platforms, for POSIX systems: names are bytes (UTF-8 as
// the user typed them), and a file's identity is its device and inode.
#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tricrux {

namespace {

bool same_file(const struct stat& a, FILE* stream) {
  struct stat b;
  return fstat(fileno(stream), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int run_with_utf8_arguments(int argc, char* argv[], int (*program)(int, char* [])) {
  return program(argc, argv);
}

FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2) {
  struct stat out;
  if (stat(output_path, &out) != 0) return false;  // no such file yet: nothing to clobber
  return same_file(out, in1) || same_file(out, in2);
}

}  // namespace tricrux
