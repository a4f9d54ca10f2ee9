// The POSIX calls behind the flattener's files: identity of two paths, and outputs that appear
// only when complete. Kept apart from platform_posix.cpp, whose calls tricrux itself uses, so
// that tricrux links the C library alone.
#include "driver/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tricrux {

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// An output is written under a temporary name beside its final place and renamed onto it when
// complete, so a failed run never leaves a file that looks whole. Only a regular file (or a new
// one) is replaced that way: a device or a pipe (/dev/null, /dev/full, a FIFO) is written
// directly, and a symbolic link keeps pointing where it did, its target being replaced.

bool open_output(const std::string& path, OutputFile& output) {
  output = OutputFile{};
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    output.stream = std::fopen(path.c_str(), "w");
    return output.stream != nullptr;
  }
  output.final_path = path;
  if (exists) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) output.final_path = resolved;
  }
  std::string pattern = output.final_path + ".tmp-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  // mkstemp makes the file private: give it the mode the file had, or that of any new file.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  output.stream = fdopen(fd, "w");
  if (!output.stream) {
    const int saved = errno;
    close(fd);
    std::remove(pattern.c_str());
    errno = saved;
    return false;
  }
  output.temp_path = pattern;
  return true;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

}  // namespace tricrux
