// Files and folders for tests, in the standard library alone so that every platform runs them,
// and the names of parameterised cases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tricrux {

// A new empty folder for one test.
inline std::string fresh_folder() {
  static int made = 0;
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path();
  for (std::random_device random;;) {
    const fs::path dir = base / ("tricrux_" + std::to_string(random()) + "_" + std::to_string(++made));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir.generic_string();
    EXPECT_FALSE(ec) << ec.message();
    if (ec) return dir.generic_string();
  }
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Writes files (path relative to root -> bytes) below root, making folders as needed.
inline void make_tree(const std::string& root, const std::map<std::string, std::string>& files) {
  for (const auto& [path, bytes] : files) {
    std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
    write_file(root + "/" + path, bytes);
  }
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names parameterised tests by their case's name field.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

// Every path below dir (folders too), sorted: what a run left behind shows as a difference.
inline std::vector<std::string> paths_below(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied))
    names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace tricrux
