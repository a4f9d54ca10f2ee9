// The calls whose form differs between platforms, for POSIX systems: names are bytes (UTF-8 as
// the user typed them), a file's identity is its device and inode, and an output replaces its
// file by rename(2), which is atomic within one folder. C library and POSIX calls only, no heap
// memory: tricrux links the C library alone.
#include "driver/driver.h"
#include "ldraw/ldraw.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tricrux {

namespace {

bool same_file(const struct stat& a, FILE* stream) {
  struct stat b;
  return fstat(fileno(stream), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path that path names once its symbolic links are followed, the last of them dangling
// perhaps: a link keeps pointing where it did, and its target is what is replaced or created.
// False (errno set) for a loop of links or a name too long.
bool follow_links(const char* path, char (&target)[kMaxPathBytes]) {
  if (std::strlen(path) >= sizeof target) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::strcpy(target, path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target, &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[kMaxPathBytes];
    const ssize_t n = readlink(target, link, sizeof link - 1);
    if (n < 0) return true;
    link[n] = '\0';
    // A relative link is read from the folder that holds it.
    const char* slash = std::strrchr(target, '/');
    const size_t folder = link[0] == '/' || !slash ? 0 : static_cast<size_t>(slash - target) + 1;
    if (folder + static_cast<size_t>(n) >= sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::memcpy(target + folder, link, static_cast<size_t>(n) + 1);
  }
  errno = ELOOP;
  return false;
}

// The decimal digits of n written at at; returns their end.
char* append_number(char* at, unsigned long n) {
  char digits[24];
  char* const end = digits + sizeof digits;
  const char* first = put_digits(end, static_cast<std::uint64_t>(n), 1);
  std::memcpy(at, first, static_cast<size_t>(end - first));
  return at + (end - first);
}

// The one temporary file that a signal removes; the handler reads it only while armed is 1.
char g_signal_temp[kMaxPathBytes];
volatile std::sig_atomic_t g_signal_armed = 0;

extern "C" void remove_temp_and_end(int signal_number) {
  if (g_signal_armed) unlink(g_signal_temp);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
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

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool open_output(const char* path, OutputOpening how, OutputFile& output) {
  output.stream = nullptr;
  output.temp_path[0] = '\0';
  output.final_path[0] = '\0';
  if (!follow_links(path, output.final_path)) return false;
  struct stat st;
  bool exists = stat(output.final_path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {  // a device, a pipe: nothing to replace
    output.stream = std::fopen(path, "w");
    return output.stream != nullptr;
  }
  // Whether "w" could open it, asked with the flags "w" uses but O_TRUNC, so it is not emptied;
  // for tricrux this is also where a new output is created.
  if (exists || how == OutputOpening::kLikeARedirect) {
    const int probe = open(output.final_path, O_WRONLY | O_CREAT, 0666);
    if (probe < 0) return false;
    close(probe);
    if (!exists) exists = stat(output.final_path, &st) == 0;
  }
  // The temporary name from the process and a count, as on Windows, created only if it does not
  // exist (O_EXCL, which never follows a link someone put there).
  const size_t length = std::strlen(output.final_path);
  if (length + 32 > sizeof output.temp_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(output.temp_path, output.final_path, length);
  int fd = -1;
  for (int attempt = 1; fd < 0 && attempt <= 100; ++attempt) {
    char* at = output.temp_path + length;
    std::memcpy(at, ".tmp-", 5);
    at = append_number(at + 5, static_cast<unsigned long>(getpid()));
    *at++ = '-';
    *append_number(at, static_cast<unsigned long>(attempt)) = '\0';
    fd = open(output.temp_path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  bool direct = false;
  if (fd < 0) {
    output.temp_path[0] = '\0';
    if (how != OutputOpening::kLikeARedirect || !exists) return false;
    direct = true;
  } else {
    remove_on_signal(output.temp_path);
    // The file is made private and ours: give it the mode and owner the file had, or the mode
    // of any new file.
    mode_t mode = st.st_mode & 07777;
    if (!exists) {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    struct stat made;
    if (exists && fstat(fd, &made) == 0 && (made.st_uid != st.st_uid || made.st_gid != st.st_gid) &&
        fchown(fd, st.st_uid, st.st_gid) != 0) {
      close(fd);
      discard_output(output);
      direct = true;  // replacing it would hand the file to another owner
    }
  }
  if (direct) {
    output.stream = std::fopen(output.final_path, "w");
    return output.stream != nullptr;
  }
  // Through the descriptor: the mode given may not let the file be opened again (a umask of
  // 0777, as the page's runs have).
  output.stream = fdopen(fd, "w");
  if (!output.stream) {
    const int saved = errno;
    close(fd);
    discard_output(output);
    errno = saved;
    return false;
  }
  return true;
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void remove_file(const char* path) { unlink(path); }

void remove_on_signal(const char* temp_path) {
  g_signal_armed = 0;
  if (!temp_path) return;
  std::strncpy(g_signal_temp, temp_path, sizeof g_signal_temp - 1);
  static bool installed = false;
  if (!installed) {
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int s : kSignals) {
      struct sigaction old {};
      sigaction(s, nullptr, &old);
      if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);  // nohup's stays ignored
    }
    installed = true;
  }
  g_signal_armed = 1;
}

}  // namespace tricrux
