// Putting a complete output in its place (and asking whether the console took the report), the
// same on every platform but for the calls replace_file, write_in_place_instead, remove_file,
// nameless_temp_file, rewind_as_bytes and remove_on_signal (posix.cpp, windows.cpp).
#include "system/system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tricrux {

namespace {

// The temporary file beside the path, copied over it: for a path that cannot be renamed onto.
bool copy_temp_over(const OutputFile& output) {
  FILE* in = open_file(output.temp_path, "rb");
  if (!in) return false;
  const bool copied = copy_over(in, output.final_path);
  const int saved = errno;
  std::fclose(in);
  errno = saved;
  return copied;
}

}  // namespace

bool temp_name_prefix(const char* final_path, const char* separators,
                      char (&prefix)[kMaxPathBytes]) {
  const size_t length = std::strlen(final_path);
  size_t name = length;  // where the last part starts
  while (name > 0 && !std::strchr(separators, final_path[name - 1])) --name;
  // ".tmp-", a process number of up to ten digits, '-' and an attempt of up to three.
  constexpr size_t kSuffix = 5 + 10 + 1 + 3;
  size_t keep = length - name;
  const bool cut = keep + kSuffix > static_cast<size_t>(kMaxNameBytes);
  if (cut) {
    keep = static_cast<size_t>(kMaxNameBytes) - kSuffix - 1;
    // Never inside a UTF-8 character: a name that is not valid UTF-8 cannot be made on Windows.
    while (keep > 0 && (static_cast<unsigned char>(final_path[name + keep]) & 0xC0) == 0x80) --keep;
  }
  if (name + keep + 1 + kSuffix + 1 > sizeof prefix) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(prefix, final_path, name + keep);
  size_t at = name + keep;
  if (cut) prefix[at++] = '~';
  prefix[at] = '\0';
  return true;
}

bool copy_over(FILE* from, const char* path) {
  rewind_as_bytes(from);
  FILE* out = open_file(path, "wb");
  if (!out) return false;
  char block[8192];
  bool ok = true;
  for (size_t n; ok && (n = std::fread(block, 1, sizeof block, from)) > 0;)
    ok = std::fwrite(block, 1, n, out) == n;
  int saved = errno;
  ok = ok && std::ferror(from) == 0;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  errno = saved;
  return ok;
}

bool commit_output(OutputFile& output) {
  bool ok = std::ferror(output.stream) == 0;
  if (output.copy_when_complete) {
    ok = std::fflush(output.stream) == 0 && ok && copy_over(output.stream, output.final_path);
    const int saved = errno;
    std::fclose(output.stream);  // the system removes the nameless file
    output.stream = nullptr;
    output.copy_when_complete = false;
    errno = saved;
    return ok;
  }
  if (std::fclose(output.stream) != 0) ok = false;
  output.stream = nullptr;
  if (output.temp_path[0] == '\0') return ok;
  const int saved = errno;  // a write or close error's cause, kept over the removal
  if (ok && replace_file(output.temp_path, output.final_path)) {
    remove_on_signal(nullptr);
    output.temp_path[0] = '\0';
    return true;
  }
  int failed = ok ? errno : saved;
  // A single file mounted at the path (a container's volume) cannot be renamed onto, but it can
  // be written, now that the output is complete.
  if (ok && write_in_place_instead(failed)) {
    ok = copy_temp_over(output);
    failed = errno;
    discard_output(output);
    errno = failed;
    return ok;
  }
  discard_output(output);
  errno = failed;
  return false;
}

bool console_written() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void discard_output(OutputFile& output) {
  if (output.stream) std::fclose(output.stream);
  output.stream = nullptr;
  output.copy_when_complete = false;
  if (output.temp_path[0] == '\0') return;
  remove_file(output.temp_path);
  remove_on_signal(nullptr);
  output.temp_path[0] = '\0';
}

}  // namespace tricrux
