// The calls whose form differs between platforms, for Windows: names travel as UTF-8 inside the
// programs and become UTF-16 only here, by one pair of conversions, where Windows takes them, so
// every name opens whatever the ANSI code page, and the output header holds the same bytes as on
// any other system. A file's
// identity is its volume serial number and file index, which also see through another case,
// another spelling of the path and a hard link.
#include "system/system.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace tricrux {

namespace {

std::wstring wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 0) return std::wstring();  // not UTF-8: a name no file has
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, text.data(), n);
  text.resize(static_cast<size_t>(n) - 1);
  return text;
}

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(n) - 1);
  return bytes;
}

void set_errno_from_last_error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
}

// A handle that can only ask what the file is: no access, every share mode, and folders too.
HANDLE open_for_identity(const char* path) {
  const std::wstring name = wide(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info) != 0;
}

bool same_identity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool is_stream(const BY_HANDLE_FILE_INFORMATION& out, FILE* stream) {
  BY_HANDLE_FILE_INFORMATION info;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return identity(h, info) && same_identity(out, info);
}

}  // namespace

int run_with_utf8_arguments(int, char*[], int (*program)(int, char* [])) {
  // What the programs print is UTF-8, names included.
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  wchar_t** wide_arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8(wide_arguments[i]));
  LocalFree(wide_arguments);
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return program(count, argv.data());
}

FILE* open_file(const char* path, const char* mode) {
  const std::wstring name = wide(path);
  if (name.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(name.c_str(), wide(mode).c_str());
}

// (The heap's pages: large pages on Windows need a right that users do not have.)
void* large_block(std::size_t bytes) { return std::malloc(bytes); }
void free_large_block(void* block, std::size_t) { std::free(block); }

bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2) {
  const HANDLE h = open_for_identity(output_path);
  BY_HANDLE_FILE_INFORMATION out;
  const bool known = identity(h, out);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!known) return false;  // no such file yet: nothing to clobber
  return is_stream(out, in1) || is_stream(out, in2);
}

bool same_file(const char* a, const char* b) {
  const HANDLE ha = open_for_identity(a);
  const HANDLE hb = open_for_identity(b);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  const bool same = identity(ha, ia) && identity(hb, ib) && same_identity(ia, ib);
  if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  return same;
}

namespace {

// The temporary files of earlier outputs to this path (prefix: temp_name_prefix) whose process
// no longer runs, or bears this process's number: what a run killed without warning left.
void remove_stale_temps(const char* prefix) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((wide(prefix) + L".tmp-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  std::string folder = prefix;
  const size_t separator = folder.find_last_of("/\\");
  folder = separator == std::string::npos ? std::string() : folder.substr(0, separator + 1);
  const size_t own = std::strlen(prefix) - folder.size();
  const DWORD self = GetCurrentProcessId();
  do {
    const std::string name = utf8(found.cFileName);
    unsigned long pid = 0, attempt = 0;
    char end = 0;
    if (name.size() <= own ||
        std::sscanf(name.c_str() + own, ".tmp-%lu-%lu%c", &pid, &attempt, &end) != 2)
      continue;
    bool dead = pid == self;
    if (!dead) {
      const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
      dead = process == nullptr && GetLastError() == ERROR_INVALID_PARAMETER;
      if (process) CloseHandle(process);
    }
    if (dead) DeleteFileW(wide((folder + name).c_str()).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// The file that path names once its links are followed, as the system names it ("\\?\C:\..."),
// into final; left as it is when the system cannot say.
void final_path_of(const char* path, char (&final)[kMaxPathBytes]) {
  const HANDLE h = open_for_identity(path);
  if (h == INVALID_HANDLE_VALUE) return;
  wchar_t name[kMaxPathBytes];
  const DWORD n = GetFinalPathNameByHandleW(h, name, kMaxPathBytes, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= kMaxPathBytes) return;
  const std::string text = utf8(name);
  if (!text.empty() && text.size() < sizeof final) std::memcpy(final, text.c_str(), text.size() + 1);
}

// The text stream of a file just created as h, or nullptr (h closed) when it cannot be made.
FILE* text_stream(HANDLE h, int flags, const char* mode) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_TEXT);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  FILE* stream = _fdopen(fd, mode);
  if (!stream) _close(fd);
  return stream;
}

}  // namespace

// An output is written under a temporary name beside its final place and moved onto it when
// complete; a device (NUL, CON) is written directly.
bool open_output(const char* path, OutputOpening how, OutputFile& output) {
  output.stream = nullptr;
  output.temp_path[0] = '\0';
  output.final_path[0] = '\0';
  output.copy_when_complete = false;
  const size_t length = std::strlen(path);
  if (length + 1 > sizeof output.final_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(output.final_path, path, length + 1);
  bool exists = false;
  const HANDLE existing = open_for_identity(path);
  if (existing != INVALID_HANDLE_VALUE) {
    exists = true;
    const bool disk_file = GetFileType(existing) == FILE_TYPE_DISK;
    CloseHandle(existing);
    if (!disk_file) {
      output.stream = open_file(path, "w");
      return output.stream != nullptr;
    }
  }
  // Whether "w" could open it (not read-only, not a folder), asked without emptying it; for
  // tricrux this is also where a new output is created.
  if (exists || how == OutputOpening::kLikeARedirect) {
    FILE* probe = open_file(path, "a");
    if (!probe) return false;
    std::fclose(probe);
    exists = true;
  }
  // A link keeps pointing where it did: its target is what the output replaces, and the
  // temporary file lies beside that.
  if (exists) final_path_of(path, output.final_path);
  char prefix[kMaxPathBytes];
  if (!temp_name_prefix(output.final_path, "/\\", prefix)) return false;
  remove_stale_temps(prefix);
  remove_on_signal(nullptr);  // the handlers are in place before the file exists
  static unsigned made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(output.temp_path, sizeof output.temp_path, "%s.tmp-%lu-%u", prefix,
                  static_cast<unsigned long>(GetCurrentProcessId()), ++made);
    const HANDLE h = CreateFileW(wide(output.temp_path).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      set_errno_from_last_error();
      output.temp_path[0] = '\0';
      if (!exists) return false;
      // A folder that lets only the file be written: it is written once the output is complete.
      output.stream = nameless_temp_file();
      output.copy_when_complete = output.stream != nullptr;
      return output.stream != nullptr;
    }
    remove_on_signal(output.temp_path);
    output.stream = text_stream(h, _O_WRONLY, "w");
    if (!output.stream) {
      discard_output(output);
      errno = EIO;
      return false;
    }
    return true;
  }
  output.temp_path[0] = '\0';
  errno = EEXIST;
  return false;
}

bool replace_file(const char* from, const char* to) {
  // A path that did not exist when the output was opened may be a link that points nowhere
  // (Wine shows such a Unix link as no file at all): the file is made through it first, now that
  // the output is complete, so that the link keeps pointing where it did.
  char target[kMaxPathBytes];
  std::snprintf(target, sizeof target, "%s", to);
  const HANDLE there = open_for_identity(to);
  if (there != INVALID_HANDLE_VALUE) {
    CloseHandle(there);
  } else {
    const HANDLE made = CreateFileW(wide(to).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      CloseHandle(made);
      final_path_of(to, target);
    }
  }
  if (MoveFileExW(wide(from).c_str(), wide(target).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH | MOVEFILE_COPY_ALLOWED)) {
    return true;
  }
  set_errno_from_last_error();
  return false;
}

// A file that only moving onto can replace: none on Windows that writing in place would help.
bool write_in_place_instead(int) { return false; }

void remove_file(const char* path) { DeleteFileW(wide(path).c_str()); }

FILE* nameless_temp_file() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    errno = ENOENT;
    return nullptr;
  }
  static unsigned made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring name = std::wstring(folder) + L"tricrux-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++made) + L".tmp";
    // Removed by the system when it is closed, however the process ends.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      set_errno_from_last_error();
      return nullptr;
    }
    FILE* stream = text_stream(h, _O_RDWR, "w+");
    if (!stream) errno = EIO;
    return stream;
  }
  errno = EEXIST;
  return nullptr;
}

// Written as text (each line ending CR LF), read back as the bytes that were written.
void rewind_as_bytes(FILE* from) {
  std::fflush(from);
  _setmode(_fileno(from), _O_BINARY);
  std::rewind(from);
}

namespace {

// The one temporary file that Ctrl-C, Ctrl-Break or closing the console removes.
wchar_t g_signal_temp[kMaxPathBytes];
volatile LONG g_signal_armed = 0;

// The one removal, from either way the process is ended.
void remove_armed_temp() {
  if (g_signal_armed) DeleteFileW(g_signal_temp);
}

BOOL WINAPI remove_temp_on_console_event(DWORD) {
  remove_armed_temp();
  return FALSE;  // and the process ends as it would have
}

extern "C" void remove_temp_and_end(int signal_number) {
  remove_armed_temp();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

// The handlers are installed at the first call, also one that names no file yet.
void remove_on_signal(const char* temp_path) {
  static bool installed = false;
  if (!installed) {
    SetConsoleCtrlHandler(remove_temp_on_console_event, TRUE);
    std::signal(SIGTERM, remove_temp_and_end);
    installed = true;
  }
  g_signal_armed = 0;
  if (!temp_path) return;
  const std::wstring name = wide(temp_path);
  const size_t n = name.size() < kMaxPathBytes - 1 ? name.size() : kMaxPathBytes - 1;
  std::wmemcpy(g_signal_temp, name.c_str(), n);
  g_signal_temp[n] = L'\0';
  g_signal_armed = 1;
}

// ---- the flattener's look at the file system ----

namespace {

// The system's text for an error, on one line.
std::string reason(DWORD error) {
  char text[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
  return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

}  // namespace

PathKind path_kind(const std::string& path) {
  const std::wstring name = wide(path.c_str());
  if (name.empty()) return PathKind::kNothing;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::kOther : PathKind::kFile;
}

bool folder_entries(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  names.clear();
  if (path_kind(folder) != PathKind::kFolder) return true;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wide(folder.c_str()) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    why = reason(error);
    return false;
  }
  do {
    const std::string name = utf8(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  why = reason(error);
  return false;
}

long long file_bytes(FILE* stream) {
  struct _stat64 st;
  if (_fstat64(_fileno(stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string parent_folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "\x.ldr" -> "\", "C:\x.ldr" -> "C:\".
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  return path.substr(0, root ? slash + 1 : slash);
}

std::string last_part(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tricrux
