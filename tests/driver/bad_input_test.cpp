// Hostile and broken inputs, run end to end: each gives its documented message and status, never
// a crash or a hang, and never changes an input file.
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tricrux {
namespace {


std::string garbage(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

struct BadInput {
  std::string name;
  std::string a, b;
  std::vector<std::string> args;  // run in a folder holding a.ldr and b.ldr
  int status;
  std::string console_end;  // what the console must end with
};

const std::string kWritten = "line(s) written\n";

std::vector<BadInput> cases() {
  return {
      {"binary_garbage", garbage(20000, 1), garbage(5000, 2), {"a.ldr", "b.ldr", "out.ldr"}, 0,
       kWritten},
      {"garbage_with_triangle_lines", kQuad + garbage(3000, 3) + "\n" + kQuad,
       "\n" + garbage(3000, 4) + "\n" + kUpright, {"a.ldr", "b.ldr", "out.ldr"}, 0, kWritten},
      {"nul_bytes_inside_lines", std::string("4 16 0 0 0 4\0 0 0 4 4 0 0 4 0\n", 30) + kQuad,
       std::string("3 16 -1 1 -1\0\0\0\n", 17) + kUpright, {"a.ldr", "b.ldr", "out.ldr"}, 0,
       kWritten},
      {"one_huge_line", std::string(3 << 20, '7'), "3 16 " + std::string(2 << 20, '1'),
       {"a.ldr", "b.ldr", "out.ldr"}, 0, "0 line(s) written\n"},
      {"nan_and_inf_coordinates", "3 16 nan 0 0 4 0 0 0 4 0\n3 16 inf 0 0 4 -inf 0 0 4 nan\n" + kQuad,
       "3 16 -1 1 -1 5 1 -1 2 1 nan\n3 16 -inf inf -1 5 1 -1 2 1 3\n" + kUpright,
       {"a.ldr", "b.ldr", "out.ldr"}, 0, kWritten},
      {"products_that_overflow", "4 16 0 0 0 1e308 0 0 1e308 1e308 0 0 1e308 0\n",
       "3 16 -1e308 1 -1e308 1e308 1 -1e308 2 1 1e308\n3 16 1e200 1e200 -1e200 1e200 1e200 1e200 "
       "-1e200 1 0\n",
       {"a.ldr", "b.ldr", "out.ldr"}, 0, kWritten},
      {"empty_path_argument", kQuad, kUpright, {"", "b.ldr", "out.ldr"}, 2,
       "Can't open file\n\n" + kPrompt},
      {"empty_output_path", kQuad, kUpright, {"a.ldr", "b.ldr", ""}, 2,
       "Can't create file\n\n" + kPrompt},
      {"input_is_a_directory", kQuad, kUpright, {"a.ldr", ".", "out.ldr"}, 2,
       "Can't read file\n.\n" + kPrompt},
      {"output_to_a_full_disk", kQuad, kUpright, {"a.ldr", "b.ldr", "/dev/full"}, 2,
       "Can't write file\n/dev/full\n" + kPrompt},
      {"output_is_a_symlink_to_an_input", kQuad, kUpright, {"a.ldr", "b.ldr", "link.ldr"}, 2,
       "Output file is one of the input files\n" + kPrompt},
      {"output_is_the_input_itself", kQuad, kUpright, {"a.ldr", "b.ldr", "b.ldr"}, 2,
       "Output file is one of the input files\n" + kPrompt},
  };
}

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, DocumentedOutcomeAndInputsUnchanged) {
  const BadInput& c = GetParam();
  const std::string dir = fresh_folder();
  write_file(dir + "/a.ldr", c.a);
  write_file(dir + "/b.ldr", c.b);
  ASSERT_EQ(symlink("a.ldr", (dir + "/link.ldr").c_str()), 0);
  const RunResult r = run_tricrux(c.args, dir);
  EXPECT_EQ(r.status, c.status);  // -1: crashed, or killed for hanging
  EXPECT_EQ(r.err, "");
  ASSERT_GE(r.out.size(), c.console_end.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - c.console_end.size()), c.console_end) << r.out;
  EXPECT_EQ(r.out.substr(0, kBanner.size()), kBanner);
  EXPECT_TRUE(read_file(dir + "/a.ldr") == c.a) << "a.ldr changed";
  EXPECT_TRUE(read_file(dir + "/b.ldr") == c.b) << "b.ldr changed";
}

INSTANTIATE_TEST_SUITE_P(Driver, BadInputs, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return info.param.name;
                         });

#if !defined(TRICRUX_SANITIZE)
// Two 1000-triangle tubes crossing: every table at its largest, and the run stays small. The peak
// resident size comes from /usr/bin/time, whose own fork is small, rather than from a fork of
// this test process, whose size a child's peak would include.
TEST(Resources, WorstCaseRunFitsInTwoMegabytes) {
  if (!exists("/usr/bin/time")) GTEST_SKIP() << "/usr/bin/time is not installed";
  const std::string dir = fresh_folder();
  const RunResult r = run_command({"/usr/bin/time", "-f", "%M", TRICRUX_EXE,
                                   std::string(TRICRUX_EXAMPLES) + "/tube_a.ldr",
                                   std::string(TRICRUX_EXAMPLES) + "/tube_b.ldr", "out.ldr"},
                                  dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n1000 triangles in file 1\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n1000 triangles in file 2\n"), std::string::npos);
  EXPECT_LE(std::stol(r.err), 2048) << "peak resident size in KiB";
}
#endif

}  // namespace
}  // namespace tricrux
