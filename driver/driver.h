// Command-line driver: `main` owns every table and file of the run, runs the stages in order and
// turns their outcome into the console report and the exit status.
//
//   tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut
//
// Exit statuses (every failure prints "Press <Enter> to quit" and waits for one character):
//   0  all stages ran and the output was written
//   1  not exactly three arguments
//   2  an input cannot be opened or read, or the output cannot be created or written
//      (also when the output names one of the inputs)
//   3  more than 1000 triangles in an input
//   4  more than 2000 intersection segments
#pragma once

#include <cstdio>

namespace tricrux {

enum ExitStatus {
  kExitOk = 0,
  kExitUsage = 1,
  kExitFile = 2,
  kExitTooManyTriangles = 3,
  kExitTooManySegments = 4,
};

// True when output_path names an existing file that is the one open as in1 or in2 (same device
// and inode: also through another spelling, a hard link or a symbolic link). Opening such an
// output for writing would empty the user's model before it is read.
bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2);

}  // namespace tricrux
