// The calls whose form differs between platforms, for Windows: names travel as UTF-8 inside the
// programs and become UTF-16 only where Windows takes them, so every name opens whatever the
// ANSI code page, and the output header holds the same bytes as on any other system. A file's
// identity is its volume serial number and file index, which also see through another case,
// another spelling of the path and a hard link.
#include "driver/driver.h"

#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>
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
HANDLE open_for_identity(const std::string& path) {
  const std::wstring name = wide(path.c_str());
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

bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2) {
  const HANDLE h = open_for_identity(output_path);
  BY_HANDLE_FILE_INFORMATION out;
  const bool known = identity(h, out);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!known) return false;  // no such file yet: nothing to clobber
  return is_stream(out, in1) || is_stream(out, in2);
}

bool same_file(const std::string& a, const std::string& b) {
  const HANDLE ha = open_for_identity(a);
  const HANDLE hb = open_for_identity(b);
  BY_HANDLE_FILE_INFORMATION ia, ib;
  const bool same = identity(ha, ia) && identity(hb, ib) && same_identity(ia, ib);
  if (ha != INVALID_HANDLE_VALUE) CloseHandle(ha);
  if (hb != INVALID_HANDLE_VALUE) CloseHandle(hb);
  return same;
}

// An output is written under a temporary name beside its final place and moved onto it when
// complete; a device (NUL, CON) is written directly.
bool open_output(const std::string& path, OutputFile& output) {
  output = OutputFile{};
  const HANDLE existing = open_for_identity(path);
  if (existing != INVALID_HANDLE_VALUE) {
    const bool disk_file = GetFileType(existing) == FILE_TYPE_DISK;
    CloseHandle(existing);
    if (!disk_file) {
      output.stream = open_file(path.c_str(), "w");
      return output.stream != nullptr;
    }
  }
  static unsigned made = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++made);
    const HANDLE h = CreateFileW(wide(temp.c_str()).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      set_errno_from_last_error();
      return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_TEXT);
    output.stream = fd < 0 ? nullptr : _fdopen(fd, "w");
    if (!output.stream) {
      if (fd >= 0) {
        _close(fd);
      } else {
        CloseHandle(h);
      }
      DeleteFileW(wide(temp.c_str()).c_str());
      errno = EIO;
      return false;
    }
    output.temp_path = temp;
    output.final_path = path;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool replace_file(const std::string& from, const std::string& to) {
  if (MoveFileExW(wide(from.c_str()).c_str(), wide(to.c_str()).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  set_errno_from_last_error();
  return false;
}

void remove_file(const std::string& path) { DeleteFileW(wide(path.c_str()).c_str()); }

}  // namespace tricrux
