// Putting a complete output in its place, the same on every platform but for the two calls
// replace_file and remove_file (output_posix.cpp, platform_windows.cpp).
#include "driver/driver.h"

#include <cerrno>
#include <cstdio>

namespace tricrux {

bool commit_output(OutputFile& output) {
  bool ok = std::ferror(output.stream) == 0;
  if (std::fclose(output.stream) != 0) ok = false;
  output.stream = nullptr;
  if (output.temp_path.empty()) return ok;
  const int saved = errno;  // a write or close error's cause, kept over the removal
  if (ok && replace_file(output.temp_path, output.final_path)) return true;
  const int failed = ok ? errno : saved;
  remove_file(output.temp_path);
  errno = failed;
  return false;
}

}  // namespace tricrux
