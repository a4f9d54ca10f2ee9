// Whole runs recorded by an independent implementation: every byte of the console, the status
// and the output file must match.
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <algorithm>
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

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, MatchesByteForByte) {
  const std::string source = std::string(TRICRUX_TEST_DATA) + "/conformance/" + GetParam();
  const std::string dir = fresh_folder();
  fs::copy_file(source + "/a.ldr", dir + "/a.ldr");
  fs::copy_file(source + "/b.ldr", dir + "/b.ldr");
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "out.ldr"}, dir);
  EXPECT_EQ(r.out, read_file(source + "/expected.stdout"));
  EXPECT_EQ(std::to_string(r.status) + "\n", read_file(source + "/expected.status"));
  EXPECT_EQ(r.err, "");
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
