// Command-line driver: the two programs' `main`s, the output that takes its file's place only
// when complete, and the few calls whose form differs between platforms (files_posix.cpp,
// files_windows.cpp).
//
//   tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut
//   tricrux [-L DIR]... [--flatten] LdrawFile1 LdrawFile2 LdrawIntersectionFileOut
//
// The second form (any option: flatten mode) flattens both models through the library first and
// sizes its tables to them. Exit statuses (every failure prints "Press <Enter> to quit" and waits
// for one character):
//   0  all stages ran and the output was written
//   1  not exactly three arguments (after the options)
//   2  an input cannot be opened or read, or the output cannot be created or written
//      (also when the output names one of the inputs, or in flatten mode any file read)
//   3  more than 1000 triangles in an input; in flatten mode more than 10,000,000, references
//      nested deeper than 64 levels, or a point placed beyond the range of a double
//   4  more than 2000 intersection segments; in flatten mode more than 10,000,000
//   5  flatten mode: a reference names a file that is nowhere to be found
//   6  flatten mode: a malformed line, a refused reference name, a reference cycle
//   7  flatten mode: not enough memory for the tables
// After any failure the output holds what it held; without options a new output is the empty
// file the run created, in flatten mode nothing is created. Standard output that cannot be
// written (a full disk) is a failure too: status 2, the reason on standard error.
//
//   tricrux-flatten [-L DIR]... [--near FILE [--margin D]] [--box X1,Y1,Z1,X2,Y2,Z2] MODEL OUT
//
// Exit statuses (exit_status, Program::kFlattener): 1 usage, 2 a file, 3 a missing reference,
// 4 a malformed line, refused name or cycle, 5 past the limits; every failure writes one line on
// standard error and leaves OUT as it was.
#pragma once

#include "cut/cut.h"
#include "geometry/geometry.h"

#include <cstdio>
#include <string>

namespace tricrux {

// The three ways to run, each with its own exit statuses.
enum class Program { kPlain, kFlattenMode, kFlattener };

// The exit status of failure in program (exit_status.cpp: one table); 0 is success.
int exit_status(Failure failure, Program program);

// The two programs, given their arguments in UTF-8.
int run_tricrux(int argc, char* argv[]);
int run_flatten(int argc, char* argv[]);

// tricrux's flatten mode, for a command line whose first argument is_flatten_option.
bool is_flatten_option(const char* arg);
int run_flatten_mode(int argc, char* argv[]);

// After a failure: "Press <Enter> to quit", one character waited for (end of input ends the wait:
// a console window may close with the process), and status returned.
int quit(int status);

// tricrux's console report, every line of it (report.cpp), in the order a run meets them.
enum class FileFailure { kOpen, kCreate, kRead, kWrite };
void report_banner();
void report_usage(bool flatten_mode);
void report_reading(int file_number);                // "\nRead file N...\n"
void report_triangles(int count, int file_number);   // "<count> triangles in file N"
void report_too_many_triangles(int file_number);
void report_flattened(int files, long long triangles, const Box& box);  // flatten mode's two lines
void report_file_failure(FileFailure failure, const char* name);  // "Can't open file\nNAME\n"...
void report_line(const std::string& message);         // one line, its control bytes escaped
void report_too_many_segments();
void report_out_of_memory(const char* what);
CutSink report_sink(void* context);                   // the cut's lines, its dots
// Notes on standard error of a run without options: references it did not follow, and how many
// triangles a file holds that is past the table.
void note_references(const char* name, long long references, const char* const (&names)[3]);
void note_too_many(const char* name, long long triangles);

// Whether everything printed on standard output reached it; if not (a full disk, a closed
// pipe whose signal is ignored), says so on standard error, as program, and returns false.
bool report_shown(const char* program);

// Runs program with the command line's arguments in UTF-8 (on Windows they are taken from the
// wide command line, whatever the code page) and returns its exit status.
int run_with_utf8_arguments(int argc, char* argv[], int (*program)(int, char* []));

// fopen for a UTF-8 path.
FILE* open_file(const char* path, const char* mode);

// True when output_path names an existing file that is the one open as in1 or in2 (the same
// file: also through another spelling, another case where names ignore it, a hard link or a
// symbolic link; on POSIX the same device and inode, on Windows the same volume serial number
// and file index). Opening such an
// output for writing would empty the user's model before it is read.
bool output_is_an_input(const char* output_path, FILE* in1, FILE* in2);

// True when both paths name one existing file (also through another spelling or a link).
bool same_file(const char* a, const char* b);

// An output that takes the place of what its path held only when it is complete: it is written
// under a temporary name beside the file it replaces (after symbolic links, dangling ones
// included, so a link keeps pointing where it did), then renamed onto it with the old file's mode
// and owner. Where no temporary file can be made beside it (a folder that lets only the file be
// written) or its owner could not be kept, the output is written into a nameless temporary file
// elsewhere and copied over the path once complete; where the path cannot be renamed onto (a
// single file mounted there), the temporary file is copied over it once complete. A path that is
// not a regular file (a device, a pipe) is written directly. No heap memory on Linux: tricrux
// uses this too.
//
// The temporary name is the path's with ".tmp-<process>-<n>" after it (its last part cut short,
// and a '~' put after it, where the whole would pass the 255 bytes of a name). A temporary file of
// a process that is no longer running (or of this process's number, from one that ended before
// it) is removed by the next output to the same path.
constexpr int kMaxPathBytes = 4096;
constexpr int kMaxNameBytes = 255;  // one part of a path, on every file system the programs meet
struct OutputFile {
  FILE* stream;                    // for writing, as text
  char temp_path[kMaxPathBytes];   // the temporary file beside the path; empty when there is none
  char final_path[kMaxPathBytes];  // what the output replaces
  bool copy_when_complete;         // stream is a nameless file, copied over final_path at commit
};

enum class OutputOpening {
  // As "w" would, for tricrux: a new path is created now (and stays, empty, after a failure); a
  // path that "w" could not open is refused now.
  kLikeARedirect,
  // For tricrux-flatten and flatten mode: nothing is created before the output is complete; a
  // path that a redirect could not write (a read-only file, a read-only folder) is refused.
  kWhenComplete,
};

// Opens output for path; false (errno set, nothing left behind) when it cannot be created. While
// a temporary file exists, every signal that would end the process and can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGALRM and the like; Ctrl-C and the console's
// closing on Windows) removes it before the process ends as the signal ends it; one that is
// ignored when the program starts stays ignored.
bool open_output(const char* path, OutputOpening how, OutputFile& output);

// Closes the stream and puts the file in its place. False (errno set) on any write, close, rename
// or copy error; the temporary file is then removed and what path held is left as it was (but
// for a copy that fails part way, which a full disk may cause where no temporary file could be
// renamed onto the path).
bool commit_output(OutputFile& output);

// Closes the stream and removes the temporary file, for a run that failed: what path held is left
// as it was.
void discard_output(OutputFile& output);

// The temporary names of the output to final_path begin with this: the path with its last part
// (after the last of separators) cut short where need be. False when there is no room.
bool temp_name_prefix(const char* final_path, const char* separators, char (&prefix)[kMaxPathBytes]);

// Copies the whole of from, from its start, over the file at path; false (errno set) on an error.
bool copy_over(FILE* from, const char* path);

// The platform calls under these: renaming from onto to, replacing what to held (false, errno
// set, when it cannot); whether a rename failed because the path cannot be renamed onto but may
// be written (a mount point); removing a file if it can be removed; a nameless temporary file for
// reading and writing, removed by the system however the process ends (nullptr, errno set, when
// none can be made); from's bytes as written, from their start; and naming the one temporary
// file that a signal must remove (nullptr when there is none).
bool replace_file(const char* from, const char* to);
bool write_in_place_instead(int rename_error);
void remove_file(const char* path);
FILE* nameless_temp_file();
void rewind_as_bytes(FILE* from);
void remove_on_signal(const char* temp_path);

}  // namespace tricrux
