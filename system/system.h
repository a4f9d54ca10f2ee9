// The system: every call whose form differs between platforms, in one file per platform
// (posix.cpp: Linux and the page; windows.cpp), the blocks for large tables, and the output that
// takes its file's place only when complete (output_file.cpp), for both programs and every room
// above.
//
// Contract of this room:
// - Paths are UTF-8 everywhere in the programs; on Windows they become UTF-16 here alone, by one
//   pair of conversions, and the command line is taken from the wide one.
// - One signal core: while an output's temporary file exists, every signal that would end the
//   process (and the console's Ctrl-C and closing on Windows) removes it first.
// - No heap memory in what a run without options calls on Linux (tricrux links the C library
//   alone); the flattener's calls use standard strings.
#pragma once

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace tricrux {

// Runs program with the command line's arguments in UTF-8 (on Windows they are taken from the
// wide command line, whatever the code page) and returns its exit status.
int run_with_utf8_arguments(int argc, char* argv[], int (*program)(int, char* []));

// fopen for a UTF-8 path.
FILE* open_file(const char* path, const char* mode);

// A block of bytes for a large table, or null when there is no memory: from kLargeBlockBytes on
// Linux, mapped apart from the heap on whole 2 MB pages, which the kernel may back by huge pages
// (then the table is touched in one page fault for every 2 MB, not one for every 4 KB: in a
// virtual machine each costs some microseconds, and a large run's faults a sixth of its time);
// elsewhere, and below, from malloc. free_large_block takes it back with the same bytes.
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
void* large_block(std::size_t bytes);
void free_large_block(void* block, std::size_t bytes);

// A std::vector's allocator from large_block, for tables that may grow to megabytes.
template <typename T>
struct LargeBlocks {
  using value_type = T;
  LargeBlocks() = default;
  template <typename U>
  LargeBlocks(const LargeBlocks<U>&) {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* block = large_block(n * sizeof(T));
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* p, std::size_t n) { free_large_block(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const LargeBlocks<U>&) const { return true; }
  template <typename U>
  bool operator!=(const LargeBlocks<U>&) const { return false; }
};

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
bool temp_name_prefix(const char* final_path, const char* separators,
                      char (&prefix)[kMaxPathBytes]);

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


// Whether everything printed on standard output reached it (not on a full disk, a closed pipe
// whose signal is ignored); errno says why not.
bool console_written();

// The file system as the flattener looks at it, paths in UTF-8.
enum class PathKind { kNothing, kFolder, kFile, kOther };  // kFile: a regular file
PathKind path_kind(const std::string& path);
// The entries of folder, "." and ".." left out. True, with none, for a folder that does not exist
// or is not a folder; false, with the system's reason, for one that it will not list.
bool folder_entries(const std::string& folder, std::vector<std::string>& names, std::string& why);
// The size in bytes of the file open as stream; -1, errno set, when the system cannot say.
long long file_bytes(FILE* stream);
// The folder that holds path ("." for a bare name), and the last part of path.
std::string parent_folder(const std::string& path);
std::string last_part(const std::string& path);

}  // namespace tricrux
