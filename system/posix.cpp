// The calls whose form differs between platforms, for POSIX systems: names are bytes (UTF-8 as
// the user typed them), a file's identity is its device and inode, and an output replaces its
// file by rename(2), which is atomic within one folder. C library and POSIX calls only; what a
// run without options calls takes no heap memory on Linux (tricrux links the C library alone).
#include "system/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
  char* first = digits + sizeof digits;
  do {
    *--first = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const size_t count = static_cast<size_t>(digits + sizeof digits - first);
  std::memcpy(at, first, count);
  return at + count;
}

// The one temporary file that a signal removes; the handler reads it only while armed is 1.
char g_signal_temp[kMaxPathBytes];
volatile std::sig_atomic_t g_signal_armed = 0;

extern "C" void remove_temp_and_end(int signal_number) {
  if (g_signal_armed) unlink(g_signal_temp);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);  // delivered as the handler returns: the process ends as it would have
}

// Every signal whose default ends the process and that may come from outside while the output is
// written: a user, a terminal, a pipe whose reader left, a limit of the file's size or of time.
// (The faults of the program itself, such as SIGSEGV, are left to their defaults.)
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

void ending_signals(sigset_t& set) {
  sigemptyset(&set);
  for (const int s : kEndingSignals) sigaddset(&set, s);
}

// Installs the handler once for each of them, but for those that the program was started with
// ignored (nohup's SIGHUP, a SIGPIPE that a caller wants as EPIPE, a SIGXFSZ as EFBIG).
void install_handlers() {
  static bool installed = false;
  if (installed) return;
  struct sigaction action {};
  action.sa_handler = remove_temp_and_end;
  ending_signals(action.sa_mask);  // one removal at a time
  for (const int s : kEndingSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler != SIG_IGN) sigaction(s, &action, nullptr);
  }
  installed = true;
}

// The entries of folder, each given to f as a NUL-terminated name: on Linux read by getdents64
// into a buffer on the stack, so that no heap memory is taken; elsewhere through opendir.
template <typename F>
void for_each_entry(const char* folder, F f) {
#if defined(__linux__) && defined(__GLIBC__)
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (ssize_t n; (n = getdents64(fd, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
      f(entry->d_name);
      at += entry->d_reclen;
    }
  }
  close(fd);
#else
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) f(entry->d_name);
  closedir(dir);
#endif
}

// The process number of a temporary name: the digits after ".tmp-", then '-' and digits to the
// end; 0 when name is no such name.
unsigned long temp_process(const char* name) {
  if (std::strncmp(name, ".tmp-", 5) != 0) return 0;
  const char* at = name + 5;
  unsigned long pid = 0;
  const char* digits = at;
  for (; *at >= '0' && *at <= '9' && at - digits < 10; ++at) pid = pid * 10 + (*at - '0');
  if (at == digits || *at != '-' || !(at[1] >= '0' && at[1] <= '9')) return 0;
  for (++at; *at >= '0' && *at <= '9'; ++at) {
  }
  return *at == '\0' ? pid : 0;
}

// Removes the temporary files of earlier outputs to this path (prefix: temp_name_prefix) whose
// process is no longer running, or bears this process's number (and so ended before it began):
// what a run killed without warning (SIGKILL, a power cut) left behind.
void remove_stale_temps(const char* prefix) {
  const char* slash = std::strrchr(prefix, '/');
  const size_t folder_length = slash ? static_cast<size_t>(slash - prefix) : 0;
  const char* const own = slash ? slash + 1 : prefix;
  const size_t own_length = std::strlen(own);
  char folder[kMaxPathBytes];
  if (slash == prefix) {
    std::strcpy(folder, "/");
  } else if (slash) {
    std::memcpy(folder, prefix, folder_length);
    folder[folder_length] = '\0';
  } else {
    std::strcpy(folder, ".");
  }
  const unsigned long self = static_cast<unsigned long>(getpid());
  for_each_entry(folder, [&](const char* name) {
    if (std::strncmp(name, own, own_length) != 0) return;
    const unsigned long pid = temp_process(name + own_length);
    if (pid == 0) return;
    const bool dead = pid == self || pid > 0x7fffffffUL ||
                      (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
    if (!dead) return;
    char path[kMaxPathBytes];
    if (folder_length + 1 + std::strlen(name) >= sizeof path) return;
    std::memcpy(path, prefix, folder_length);
    size_t at = folder_length;
    if (slash) path[at++] = '/';
    std::strcpy(path + at, name);
    unlink(path);
  });
}

// The temporary file beside the output: its name after prefix, created only if it does not exist
// (O_EXCL, which never follows a link someone put there), and armed for the signals before they
// can reach the process. The descriptor, or -1 with errno set.
int create_temp(const char* prefix, char (&temp_path)[kMaxPathBytes]) {
  const size_t length = std::strlen(prefix);
  sigset_t ending, previous;
  ending_signals(ending);
  install_handlers();
  // A signal between the creation and the arming would leave the file: it waits until both.
  sigprocmask(SIG_BLOCK, &ending, &previous);
  int fd = -1;
  for (int attempt = 1; fd < 0 && attempt <= 100; ++attempt) {
    std::memcpy(temp_path, prefix, length);
    char* at = temp_path + length;
    std::memcpy(at, ".tmp-", 5);
    at = append_number(at + 5, static_cast<unsigned long>(getpid()));
    *at++ = '-';
    *append_number(at, static_cast<unsigned long>(attempt)) = '\0';
    fd = open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  const int saved = errno;
  if (fd >= 0) remove_on_signal(temp_path);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) temp_path[0] = '\0';
  errno = saved;
  return fd;
}

}  // namespace

int run_with_utf8_arguments(int argc, char* argv[], int (*program)(int, char* [])) {
  return program(argc, argv);
}

FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

// (Linux alone asks for huge pages; the page's runtime and other systems take the heap's.)
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t mapped_bytes(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* large_block(std::size_t bytes) {
  if (bytes < kLargeBlockBytes) return std::malloc(bytes);
  if (bytes > static_cast<std::size_t>(-1) / 2 - 2 * kHugePage) return nullptr;
  // Mapped a huge page longer than needed, so that a start on a huge page lies within it; the
  // ends before and after it are given back.
  const std::size_t length = mapped_bytes(bytes);
  void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
  if (start > at) munmap(mapped, start - at);
  munmap(reinterpret_cast<void*>(start + length), at + kHugePage - start);
  void* block = reinterpret_cast<void*>(start);
  madvise(block, length, MADV_HUGEPAGE);  // (a request: the kernel may keep small pages)
  return block;
}

void free_large_block(void* block, std::size_t bytes) {
  if (bytes < kLargeBlockBytes) {
    std::free(block);
  } else if (block) {
    munmap(block, mapped_bytes(bytes));
  }
}
#else
void* large_block(std::size_t bytes) { return std::malloc(bytes); }
void free_large_block(void* block, std::size_t) { std::free(block); }
#endif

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
  output.copy_when_complete = false;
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
    const int probe = open(output.final_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (probe < 0) return false;
    close(probe);
    if (!exists) exists = stat(output.final_path, &st) == 0;
  }
  char prefix[kMaxPathBytes];
  if (!temp_name_prefix(output.final_path, "/", prefix)) return false;
  remove_stale_temps(prefix);
  const int fd = create_temp(prefix, output.temp_path);
  if (fd < 0) {
    // A folder that lets only the file itself be written: nothing can be made beside it. A path
    // that a redirect could write is written once the output is complete.
    if (!exists) return false;
    output.stream = nameless_temp_file();
    output.copy_when_complete = output.stream != nullptr;
    return output.stream != nullptr;
  }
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
    // Renaming it onto the path would hand the file to another owner: the output is written into
    // the file itself instead, once complete.
    close(fd);
    discard_output(output);
    output.stream = nameless_temp_file();
    output.copy_when_complete = output.stream != nullptr;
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

bool write_in_place_instead(int rename_error) {
  return rename_error == EBUSY || rename_error == EXDEV;
}

void remove_file(const char* path) { unlink(path); }

FILE* nameless_temp_file() {
  // Made and removed at once: nothing is left whatever ends the process.
  const char* folder = std::getenv("TMPDIR");
  if (!folder || folder[0] != '/') folder = "/tmp";
  char path[kMaxPathBytes];
  const size_t length = std::strlen(folder);
  if (length + 40 > sizeof path) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::memcpy(path, folder, length);
    char* at = path + length;
    std::memcpy(at, "/tricrux-", 9);
    at = append_number(at + 9, static_cast<unsigned long>(getpid()));
    *at++ = '-';
    *append_number(at, static_cast<unsigned long>(attempt)) = '\0';
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    unlink(path);
    FILE* stream = fdopen(fd, "w+");
    if (!stream) close(fd);
    return stream;
  }
  errno = EEXIST;
  return nullptr;
}

void rewind_as_bytes(FILE* from) { std::rewind(from); }

void remove_on_signal(const char* temp_path) {
  g_signal_armed = 0;
  if (!temp_path) return;
  const size_t length = std::strlen(temp_path);  // below kMaxPathBytes, as every path here
  if (length >= sizeof g_signal_temp) return;
  std::memcpy(g_signal_temp, temp_path, length + 1);
  install_handlers();
  g_signal_armed = 1;
}

// ---- the flattener's look at the file system ----

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return PathKind::kNothing;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool folder_entries(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  names.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    why = std::strerror(errno);
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  const int error = errno;
  closedir(dir);
  if (error == 0) return true;
  why = std::strerror(error);
  return false;
}

long long file_bytes(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string parent_folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tricrux
