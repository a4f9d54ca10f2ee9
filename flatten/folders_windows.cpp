// The flattener's file-system calls on Windows: UTF-8 paths become the wide ones the system takes,
// and \ separates parts as / does.
#include "flatten/flatten.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace tricrux {

namespace {

std::wstring wide(const std::string& utf8) {
  // With length -1 the input is read up to its NUL and n counts that NUL too, so an empty string
  // gives n = 1, not 0.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();  // not UTF-8: a name no file has
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, text.data(), n);
  // Drops the NUL that the conversion wrote, which would otherwise count as a character of the
  // string and end up inside any path built from it.
  text.resize(static_cast<size_t>(n) - 1);
  return text;
}

std::string narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
  bytes.resize(static_cast<size_t>(n) - 1);
  return bytes;
}

// The system's text for an error, on one line.
std::string reason(DWORD error) {
  char text[256];
  // Without IGNORE_INSERTS, a message holding a placeholder such as %1 would need arguments, and
  // none are passed.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
  return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

}  // namespace

PathKind path_kind(const std::string& path) {
  const std::wstring name = wide(path);
  // Both an empty path and one that is not UTF-8 arrive here as an empty string.
  if (name.empty()) return PathKind::kNothing;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kNothing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::kFolder;
  return attributes & FILE_ATTRIBUTE_DEVICE ? PathKind::kOther : PathKind::kFile;
}

bool folder_entries(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  names.clear();
  // As on POSIX, a path that names no folder gives an empty listing and true, so callers can try
  // folders that may not exist.
  if (path_kind(folder) != PathKind::kFolder) return true;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((wide(folder) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    why = reason(error);
    return false;
  }
  do {
    const std::string name = narrow(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  // FindNextFileW returns false at the end and on an error alike. The code is taken before
  // FindClose, which may replace it.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return true;
  why = reason(error);
  return false;
}

FILE* open_for_reading(const std::string& path) {
  const std::wstring name = wide(path);
  if (name.empty()) {
    // _wfopen is never reached for such a name, so errno is set here for a caller that reports the
    // reason.
    errno = ENOENT;
    return nullptr;
  }
  return _wfopen(name.c_str(), L"rb");
}

long long file_bytes(FILE* stream) {
  // The 64-bit form holds sizes of 2 GB and more, which a 32-bit size field could not.
  struct _stat64 st;
  if (_fstat64(_fileno(stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string parent_folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  // A root keeps its separator: "\x.ldr" -> "\", "C:\x.ldr" -> "C:\".
  const bool root = slash == 0 || (slash == 2 && path[1] == ':');
  // "C:" without its separator would mean the current folder of that drive, not its root. For
  // "C:\x.ldr" slash is 2, so three characters are kept; for "a\b.ldr" slash is 1 and only "a"
  // remains.
  return path.substr(0, root ? slash + 1 : slash);
}

std::string last_part(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tricrux
