// The flattener's file-system calls on POSIX systems: paths are bytes, given as they are.
#include "flatten/flatten.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace tricrux {

PathKind path_kind(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link counts as what it points to, and a dangling one as
  // nothing.
  if (path.empty() || stat(path.c_str(), &st) != 0) return PathKind::kNothing;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return S_ISREG(st.st_mode) ? PathKind::kFile : PathKind::kOther;
}

bool folder_entries(const std::string& folder, std::vector<std::string>& names, std::string& why) {
  names.clear();
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    // A folder that isn't there counts as an empty listing, not a failure: names stays empty and
    // why is untouched.
    if (errno == ENOENT || errno == ENOTDIR) return true;
    why = std::strerror(errno);
    return false;
  }
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  // Saved first, as closedir may change errno.
  const int error = errno;
  closedir(dir);
  if (error == 0) return true;
  why = std::strerror(error);
  return false;
}

FILE* open_for_reading(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

long long file_bytes(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::string parent_folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/x.ldr" gives "/", since cutting at slash 0 would leave an empty path; "a/b.ldr" gives "a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tricrux
