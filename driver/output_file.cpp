// Putting a complete output in its place, the same on every platform but for the calls
// replace_file, remove_file and remove_on_signal (files_posix.cpp, files_windows.cpp).
#include "driver/driver.h"

#include <cerrno>
#include <cstdio>

namespace tricrux {

bool commit_output(OutputFile& output) {
  bool ok = std::ferror(output.stream) == 0;
  if (std::fclose(output.stream) != 0) ok = false;
  output.stream = nullptr;
  if (output.temp_path[0] == '\0') return ok;
  const int saved = errno;  // a write or close error's cause, kept over the removal
  if (ok && replace_file(output.temp_path, output.final_path)) {
    remove_on_signal(nullptr);
    output.temp_path[0] = '\0';
    return true;
  }
  const int failed = ok ? errno : saved;
  discard_output(output);
  errno = failed;
  return false;
}

void discard_output(OutputFile& output) {
  if (output.stream) std::fclose(output.stream);
  output.stream = nullptr;
  if (output.temp_path[0] == '\0') return;
  remove_file(output.temp_path);
  remove_on_signal(nullptr);
  output.temp_path[0] = '\0';
}

}  // namespace tricrux
