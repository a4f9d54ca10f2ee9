// Whole runs recorded by an independent implementation: every byte of the console, the status
// and the output file must match.
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(std::string(TRICRUX_TEST_DATA) + "/conformance"))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The sign the C library prints for a NaN depends on operand order, not on the program.
std::string without_nan_sign(std::string text) {
  for (size_t at; (at = text.find("-nan")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Whether a model holds a reference (a line of type 1), which a run without options notes on
// standard error.
bool has_reference(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    int type = 0;
    if (std::sscanf(text.substr(at, end - at).c_str(), "%d", &type) == 1 && type == 1) return true;
    at = end + 1;
  }
  return false;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesByteForByte) {
  const std::string source = std::string(TRICRUX_TEST_DATA) + "/conformance/" + GetParam();
  const std::string dir = fresh_folder();
  fs::copy_file(source + "/a.ldr", dir + "/a.ldr");
  fs::copy_file(source + "/b.ldr", dir + "/b.ldr");
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.out, read_file(source + "/expected.stdout"));
  EXPECT_EQ(std::to_string(r.status) + "\n", read_file(source + "/expected.status"));
  // Standard error holds only the notes of what a run does not read, one line each.
  const std::string a = read_file(source + "/a.ldr"), b = read_file(source + "/b.ldr");
  const bool noted = has_reference(a) || has_reference(b) || r.status == 3;
  if (!noted) {
    EXPECT_EQ(r.err, "");
  }
  for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
    EXPECT_TRUE(r.err.compare(at, 14, "tricrux: a.ldr") == 0 ||
                r.err.compare(at, 14, "tricrux: b.ldr") == 0) << r.err;
  }
  EXPECT_EQ(without_nan_sign(read_file(dir + "/out.ldr")),
            without_nan_sign(read_file(source + "/expected.ldr")));
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Conformance, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return "case_" + info.param;
                         });

}  // namespace
}  // namespace tricrux
