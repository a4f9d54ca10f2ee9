// Streams over test bytes, and the console text a stage prints, for testing the stages directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <process.h>

#include <cstdlib>
#endif

namespace tricrux {

// A temporary stream for reading and writing, removed when closed. On Windows the C library's
// tmpfile() makes names that parallel test processes share (one then reads another's bytes), so
// there the name holds the process's number and a count, and "D" removes the file on close.
inline FILE* scratch_stream() {
#if defined(_WIN32)
  static int made = 0;
  const char* folder = std::getenv("TEMP");
  const std::string name = std::string(folder ? folder : ".") + "\\tricrux-test-" +
                           std::to_string(_getpid()) + "-" + std::to_string(++made) + ".tmp";
  return std::fopen(name.c_str(), "w+bD");
#else
  return std::tmpfile();
#endif
}

// A read-only stream over bytes (NULs included); fclose it when done.
inline FILE* stream_of(const std::string& bytes) {
  FILE* f = scratch_stream();
  if (!f) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

// Everything written to the stream, from its start.
inline std::string contents_of(FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  return text;
}

// Runs body with standard output captured and returns what it printed.
template <typename Body>
std::string console_of(Body body) {
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  body();
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

}  // namespace tricrux
