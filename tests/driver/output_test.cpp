// The output of all three ways to run (tricrux, its flatten mode, tricrux-flatten) where the
// file system makes replacing it hard: no temporary file beside it, an owner that cannot be kept,
// a name near the longest, a file mounted at the path, temporary files a killed run left, a
// console that cannot be written, and every signal that ends a run while it writes. Each case:
// its status and message, the inputs and the previous output byte for byte, no file left.
#include "tests/support/hostile_models.h"
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <map>
#include <vector>

namespace tricrux {
namespace {

namespace fs = std::filesystem;

const std::string kPrevious = "0 the previous cut\n2 24 1 2 3 4 5 6\n0\n";

std::string repeat(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

void run_in(const std::string& dir, const std::string& command) {
  ASSERT_EQ(std::system(("cd '" + dir + "' && " + command).c_str()), 0) << command;
}

std::vector<std::string> names_below(const std::string& dir) { return paths_below(dir); }

enum Program { kPlain, kFlattenMode, kFlattener };

std::vector<std::string> command_of(Program program, const std::string& out) {
  switch (program) {
    case kPlain: return {TRICRUX_EXE, "a.ldr", "b.ldr", out};
    case kFlattenMode: return {TRICRUX_EXE, "--flatten", "a.ldr", "b.ldr", out};
    default: return {TRICRUX_FLATTEN_EXE, "a.ldr", out};
  }
}

const char* program_name(Program program) {
  return program == kPlain ? "plain" : program == kFlattenMode ? "flatten_mode" : "flattener";
}

struct OutputCase {
  std::string name;
  Program program;
  std::string a;                     // the first model (b.ldr is the worked example's triangle)
  std::string out;                   // the output's path in the folder
  void (*setup)(const std::string& dir);  // after the files are written
  bool as_nobody;                    // run as a user whom the modes bind
  long file_size_limit;              // RLIMIT_FSIZE: a disk that fills up
  int status;
  std::string message;               // on standard output or error
  bool replaced;                     // the output holds the new result; else the previous one
};

// A folder that lets its files be written, not made or removed.
void read_only_folder(const std::string& dir) {
  run_in(dir, "chmod 666 ro/out.ldr && chmod 555 ro");
}
// An output that another user owns, which anyone may write.
void owned_by_root(const std::string& dir) { run_in(dir, "chown root:root out.ldr && chmod 666 out.ldr"); }

const std::string kTooMany = repeat(kUpright, 1001);
const std::string kLong = std::string(252, 'n');  // with ".tmp-PID-N" past 255 bytes

std::vector<OutputCase> cases() {
  std::vector<OutputCase> all;
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    const std::string n = std::string(program_name(p)) + "_";
    const bool cuts = p != kFlattener;
    all.push_back({n + "read_only_folder", p, kQuad, "ro/out.ldr", read_only_folder, true, 0, 0,
                   "", true});
    all.push_back({n + "owner_that_cannot_be_kept", p, kQuad, "out.ldr", owned_by_root, true, 0, 0,
                   "", true});
    all.push_back({n + "owner_that_cannot_be_kept_and_a_full_disk", p, kQuad, "out.ldr",
                   owned_by_root, true, 40, 2,
                   cuts ? "Can't write file\nout.ldr\n" : "out.ldr: cannot write", false});
    all.push_back({n + "name_of_252_bytes", p, kQuad, kLong, nullptr, false, 0, 0, "", true});
  }
  all.push_back({"plain_read_only_folder_and_too_many_triangles", kPlain, kTooMany, "ro/out.ldr",
                 read_only_folder, true, 0, 3, "Too many triangles in file 1\n", false});
  all.push_back({"plain_owner_that_cannot_be_kept_and_too_many_triangles", kPlain, kTooMany,
                 "out.ldr", owned_by_root, true, 0, 3, "Too many triangles in file 1\n", false});
  return all;
}

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class OutputCases : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputCases, WrittenOnlyWhenCompleteAndNothingLeft) {
  const OutputCase& c = GetParam();
  if (c.as_nobody && (geteuid() != 0 || !exists("/usr/bin/setpriv")))
    GTEST_SKIP() << "needs root and setpriv to run as another user";
  const std::string dir = fresh_folder();
  make_tree(dir, {{"a.ldr", c.a}, {"b.ldr", kUpright}, {c.out, kPrevious}});
  if (c.as_nobody) run_in(dir, "chmod -R a+rwX . && chmod a+rwx .");
  if (c.setup) c.setup(dir);
  struct stat before_stat;
  ASSERT_EQ(stat((dir + "/" + c.out).c_str(), &before_stat), 0);
  const std::vector<std::string> before = names_below(dir);
  std::vector<std::string> command = command_of(c.program, c.out);
  if (c.as_nobody)
    command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                     "--clear-groups"});
  const RunResult r = run_command(command, dir, Stdin::kAtEnd, c.file_size_limit);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  EXPECT_EQ(read_file(dir + "/a.ldr"), c.a);
  EXPECT_EQ(read_file(dir + "/b.ldr"), kUpright);
  const std::string out = read_file(dir + "/" + c.out);
  if (c.replaced) {
    EXPECT_EQ(out.rfind(c.program == kFlattener ? "0 Flattened a.ldr\n" : "0 Intersection a.ldr b.ldr\n", 0), 0u) << out;
  } else {
    EXPECT_EQ(out, kPrevious);
  }
  struct stat after_stat;
  ASSERT_EQ(stat((dir + "/" + c.out).c_str(), &after_stat), 0);
  EXPECT_EQ(after_stat.st_uid, before_stat.st_uid);
  EXPECT_EQ(after_stat.st_mode, before_stat.st_mode);
  EXPECT_EQ(names_below(dir), before) << "a file was left behind";
  run_in(dir, "chmod -R u+rwx .");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Output, OutputCases, ::testing::ValuesIn(cases()), CaseName());

// Standard output on a full disk: a failing status and why on standard error. The cut, whose
// report was lost, keeps the previous one; the flattener's OUT was complete before its report.
TEST(Output, StandardOutputThatCannotBeWrittenIsAFailure) {
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    const std::string dir = fresh_folder();
    make_tree(dir, {{"a.ldr", kQuad}, {"b.ldr", kUpright}, {"out.ldr", kPrevious}});
    const RunResult r = run_command(command_of(p, "out.ldr"), dir, Stdin::kAtEnd, 0, 0, "/dev/full");
    EXPECT_EQ(r.status, 2) << program_name(p) << r.err;
    EXPECT_NE(r.err.find("standard output cannot be written: No space left on device\n"),
              std::string::npos)
        << program_name(p) << r.err;
    const std::string out = read_file(dir + "/out.ldr");
    if (p == kFlattener) {
      EXPECT_EQ(out.rfind("0 Flattened a.ldr\n", 0), 0u) << out;
    } else {
      EXPECT_EQ(out, kPrevious) << program_name(p);
    }
    EXPECT_EQ(names_below(dir).size(), 3u) << program_name(p);
    fs::remove_all(dir);
  }
}

// What a run killed without warning left: the temporary files of processes that no longer run,
// and of this one's number, are removed by the next output to the same path, however many; a
// running process's and another path's stay.
TEST(Output, TemporaryFilesOfDeadRunsAreRemoved) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // its number now belongs to no process
  const std::string dead = std::to_string(child);
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    const std::string dir = fresh_folder();
    make_tree(dir, {{"a.ldr", kQuad}, {"b.ldr", kUpright}, {"out.ldr", kPrevious}});
    const std::string running = "out.ldr.tmp-" + std::to_string(getpid()) + "-1";
    const std::string other = "other.ldr.tmp-" + dead + "-1";
    write_file(dir + "/" + running, "a run still going\n");
    write_file(dir + "/" + other, "another path's\n");
    for (int k = 1; k <= 120; ++k) write_file(dir + "/out.ldr.tmp-" + dead + "-" + std::to_string(k), "x");
    const RunResult r = run_command(command_of(p, "out.ldr"), dir);
    EXPECT_EQ(r.status, 0) << program_name(p) << r.out << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"a.ldr", "b.ldr", other, "out.ldr", running};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << program_name(p);
    fs::remove_all(dir);
  }
}

// A single file mounted at the path (a container's volume) cannot be renamed onto: it is written
// in place once the output is complete.
TEST(Output, AFileMountedAtThePathIsWrittenInPlace) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and a mount namespace";
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    const std::string dir = fresh_folder();
    make_tree(dir, {{"a.ldr", kQuad}, {"b.ldr", kUpright}, {"out.ldr", kPrevious},
                    {"volume.ldr", kPrevious}});
    std::string command = "cd '" + dir + "' && unshare -m sh -c 'mount --bind volume.ldr out.ldr &&";
    for (const std::string& arg : command_of(p, "out.ldr")) command += " '\\''" + arg + "'\\''";
    command += " </dev/null >/dev/null 2>&1'";
    EXPECT_EQ(std::system(command.c_str()), 0) << program_name(p);
    const std::string written = read_file(dir + "/volume.ldr");
    EXPECT_EQ(written.rfind(p == kFlattener ? "0 Flattened a.ldr\n" : "0 Intersection a.ldr b.ldr\n", 0), 0u)
        << program_name(p) << written;
    EXPECT_EQ(names_below(dir).size(), 4u) << program_name(p);
    fs::remove_all(dir);
  }
}

// Starts command in dir with standard input at its end and standard output into out_fd (and
// standard error to nowhere); returns the process.
pid_t start(const std::vector<std::string>& command, const std::string& dir, int out_fd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd < 0 ? null_fd : out_fd, 1);
    dup2(null_fd, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);  // no other end of a pipe stays open in the run
    std::vector<std::string> copies = command;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool temp_file_in(const std::string& dir, bool written) {
  for (const auto& e : fs::directory_iterator(dir)) {
    std::error_code ec;
    if (e.path().filename().string().find(".tmp-") != std::string::npos &&
        (!written || fs::file_size(e.path(), ec) > 0))
      return true;
  }
  return false;
}

// How each program is held while its temporary file exists: the plain run reading a model that
// is a pipe nobody writes to yet; flatten mode printing its progress into a pipe nobody reads; the
// flattener writing eight million triangles.
struct HeldRun {
  pid_t pid;
  int held_fd;  // the other end of the pipe that holds it; -1 for none
};

const std::string kRef = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 ";

HeldRun start_held(Program p, const std::string& dir) {
  if (p == kPlain) {
    EXPECT_EQ(mkfifo((dir + "/a.ldr").c_str(), 0600), 0);
    const pid_t pid = start(command_of(p, "out.ldr"), dir, -1);
    return {pid, open((dir + "/a.ldr").c_str(), O_WRONLY)};  // opens once the run opens it
  }
  if (p == kFlattenMode) {
    // A hundred thousand triangles: a dot each, more than a pipe holds.
    std::string fan;
    for (int i = 0; i < 1000; ++i) fan += "3 16 " + std::to_string(i) + " 0 0 1 1 1 0 1 1\n";
    make_tree(dir, {{"a.ldr", repeat(kRef + "fan.dat\n", 100)}, {"fan.dat", fan}});
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = start(command_of(p, "out.ldr"), dir, fds[1]);
    close(fds[1]);
    return {pid, fds[0]};
  }
  make_tree(dir, ten_a_level(6, "a.ldr", repeat("3 16 0.125 0 0 1 0.25 0 0 1 0.375\n", 8)));
  return {start(command_of(p, "out.ldr"), dir, -1), -1};
}

// Every signal that ends a run while it writes its output removes the temporary file, and the
// run ends by that signal; the previous output is kept.
TEST(Output, EverySignalThatEndsARunRemovesItsTemporaryFile) {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM, SIGUSR1};
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    for (const int signal_number : kSignals) {
      const std::string dir = fresh_folder();
      make_tree(dir, {{"b.ldr", kUpright}, {"out.ldr", kPrevious}});
      const HeldRun run = start_held(p, dir);
      std::vector<std::string> before = names_below(dir);  // the run's own files, its temporary one perhaps
      before.erase(std::remove_if(before.begin(), before.end(),
                                  [](const std::string& n) { return n.find(".tmp-") != std::string::npos; }),
                   before.end());
      bool seen = false;
      for (int k = 0; k < 40000 && !(seen = temp_file_in(dir, p == kFlattener)); ++k) usleep(250);
      EXPECT_TRUE(seen) << program_name(p) << ": no temporary file appeared";
      kill(run.pid, signal_number);
      int wstatus = 0;
      waitpid(run.pid, &wstatus, 0);
      if (run.held_fd >= 0) close(run.held_fd);
      EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == signal_number)
          << program_name(p) << " signal " << signal_number << ": the run ended otherwise";
      EXPECT_EQ(names_below(dir), before) << program_name(p) << " signal " << signal_number;
      EXPECT_EQ(read_file(dir + "/out.ldr"), kPrevious);
      fs::remove_all(dir);
    }
  }
}

// The signals as they come: a reader of the report that leaves after its first bytes
// (tricrux -L ... | head -c 100), and a limit on the size of a file (ulimit -f).
TEST(Output, AReaderThatLeavesAndAFileSizeLimitLeaveNoTemporaryFile) {
  {
    const std::string dir = fresh_folder();
    make_tree(dir, {{"b.ldr", kUpright}, {"out.ldr", kPrevious}});
    const HeldRun run = start_held(kFlattenMode, dir);
    char first[100];
    EXPECT_EQ(read(run.held_fd, first, sizeof first), static_cast<ssize_t>(sizeof first));
    close(run.held_fd);  // the next dots meet a pipe without a reader
    int wstatus = 0;
    waitpid(run.pid, &wstatus, 0);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGPIPE);
    EXPECT_FALSE(temp_file_in(dir, false));
    EXPECT_EQ(read_file(dir + "/out.ldr"), kPrevious);
    fs::remove_all(dir);
  }
  for (const Program p : {kPlain, kFlattenMode, kFlattener}) {
    const std::string dir = fresh_folder();
    std::string many;
    // A hundred lines of the cut, more than the 1024 bytes that the limit lets a file hold.
    for (int i = 0; i < 100; ++i) {
      const std::string x = std::to_string(0.5 + i * 0.03);
      many += "3 16 " + x + " -1 -1 " + x + " 5 -1 " + x + " 2 3\n";
    }
    make_tree(dir, {{"a.ldr", p == kFlattener ? many : kQuad}, {"b.ldr", many}, {"out.ldr", kPrevious}});
    std::string command = "cd '" + dir + "' && ulimit -f 1 && exec";
    for (const std::string& arg : command_of(p, "out.ldr")) command += " '" + arg + "'";
    const RunResult r = run_command({"/bin/sh", "-c", command}, dir);
    EXPECT_EQ(r.status, -1) << program_name(p) << ": not ended by SIGXFSZ";
    EXPECT_FALSE(temp_file_in(dir, false)) << program_name(p);
    EXPECT_EQ(read_file(dir + "/out.ldr"), kPrevious) << program_name(p);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tricrux
