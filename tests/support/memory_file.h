// Streams over test bytes, and the console text a stage prints, for testing the stages directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tricrux {

// A read-only stream over bytes (NULs included); fclose it when done.
inline FILE* stream_of(const std::string& bytes) {
  FILE* f = std::tmpfile();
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
