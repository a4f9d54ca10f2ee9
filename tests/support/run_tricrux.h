// Runs the built programs as processes, the way a user does, and collects what they did (POSIX).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tricrux {

// What every run prints first, and what every failure prints last.
inline const std::string kBanner = "Tricrux V1.1 - by Dovrin\n\n";
inline const std::string kPrompt = "Press <Enter> to quit";

// The worked example: a quadrilateral on z = 0 and a triangle standing upright across it.
inline const std::string kQuad = "4 16 0 0 0 4 0 0 4 4 0 0 4 0\n";
inline const std::string kUpright = "3 16 -1 1 -1 5 1 -1 2 1 3\n";

enum class Stdin {
  kAtEnd,   // redirected from an empty file
  kClosed,  // no standard input at all
  kKey,     // a pipe that delivers one newline
};

struct RunResult {
  int status = -1;  // exit status; -1 when the process did not exit normally (killed, hung)
  std::string out, err;
};

// Runs the program argv[0] with argv in the folder cwd. A run that takes longer than ten seconds
// is killed, so a wait that never ends fails the test instead of hanging it. A file_size_limit
// above 0 makes every write past that many bytes of a file fail, as on a disk that is full; a
// memory_limit above 0 bounds the run's address space to that many bytes; a stdout_to sends
// standard output to that file instead of collecting it.
inline RunResult run_command(const std::vector<std::string>& command, const std::string& cwd,
                             Stdin in = Stdin::kAtEnd, long file_size_limit = 0,
                             long memory_limit = 0, const std::string& stdout_to = "") {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (in == Stdin::kAtEnd) {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    } else if (in == Stdin::kKey) {
      dup2(in_pipe[0], 0);
    } else {
      close(0);
    }
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
      close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!stdout_to.empty()) {
      const int fd = open(stdout_to.c_str(), O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
      close(fd);
    }
    if (file_size_limit > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(file_size_limit),
                                   static_cast<rlim_t>(file_size_limit)};
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (memory_limit > 0) {
      const struct rlimit limit = {static_cast<rlim_t>(memory_limit),
                                   static_cast<rlim_t>(memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<std::string> copies = command;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    alarm(10);  // survives exec: a hung run dies of SIGALRM
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  close(in_pipe[0]);
  if (in == Stdin::kKey) {
    const char key = '\n';
    (void)!write(in_pipe[1], &key, 1);
  }
  // Keep the pipe open (not at its end) so only the one character can end the wait.
  RunResult run;
  char chunk[4096];
  for (ssize_t n; (n = read(out_pipe[0], chunk, sizeof chunk)) > 0;) run.out.append(chunk, n);
  for (ssize_t n; (n = read(err_pipe[0], chunk, sizeof chunk)) > 0;) run.err.append(chunk, n);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  close(in_pipe[1]);
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

// Runs the built tricrux with args in the folder cwd.
inline RunResult run_tricrux(const std::vector<std::string>& args, const std::string& cwd,
                             Stdin in = Stdin::kAtEnd, long file_size_limit = 0) {
  std::vector<std::string> command = {TRICRUX_EXE};
  command.insert(command.end(), args.begin(), args.end());
  return run_command(command, cwd, in, file_size_limit);
}

}  // namespace tricrux
