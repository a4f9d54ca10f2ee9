// End-to-end runs of the program: console bytes, exit status, and what happens to the files.
#include "tests/support/run_tricrux.h"

#include <gtest/gtest.h>

#include <string>

namespace tricrux {
namespace {

// Runs the built program on small models and compares its console text, exit status and files with
// exact expectations. Each test makes a Folder, puts the inputs there, runs the program with that
// folder as its working directory, then reads the files back. Success is status 0, a wrong
// argument count 1, a file that cannot be opened, created, read or written 2, and too many
// triangles 3. A failed run ends its console with kPrompt. Together the failures pin the order of
// a run: open both inputs, create the output, read, cut, write.
const std::string kModelText = "0 a model the user cares about\n" + kQuad;

// No line end is added between the copies, so line has to bring its own.
std::string repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// Every object gets a folder of its own. The test reaches files through path(), while the program
// is given bare names relative to dir.
struct Folder {
  std::string dir = fresh_folder();
  std::string path(const std::string& name) const { return dir + "/" + name; }
  void put(const std::string& name, const std::string& bytes) const {
    write_file(path(name), bytes);
  }
  std::string get(const std::string& name) const { return read_file(path(name)); }
};

TEST(Cli, WorkedExample) {
  Folder f;
  f.put("a.ldr", kQuad);
  f.put("b.ldr", kUpright);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "cut.ldr"}, f.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The quad counts as two triangles, and the sweep prints one dot for each triangle of file 1.
  // Each half yields one segment; both lie on the same line, so one direction and one written line
  // remain.
  EXPECT_EQ(r.out, kBanner +
                       "\nRead file 1...\n2 triangles in file 1\n"
                       "\nRead file 2...\n1 triangles in file 2\n"
                       "Computing intersections\n..\n2 triangle intersections found\n"
                       "0 small line(s) < 0.001 ignored\n"
                       "Condensing consecutive colinear lines...\n1 distinct direction(s)\n"
                       "Writing output file\n1 line(s) written\n");
  EXPECT_EQ(f.get("cut.ldr"),
            "0 Intersection a.ldr b.ldr\n0 Name: cut.ldr\n0 Author: Dovrin's Tricrux\n0\n"
            "2 24 0.000000 1.000000 0.000000 4.000000 1.000000 0.000000\n0\n");
}

// A cut's name that holds a line feed and an edge line: the header writes it escaped, so the
// file holds the one line that the report counts.
TEST(Cli, ANameCannotWriteLinesIntoTheCut) {
  Folder f;
  f.put("a.ldr", kQuad);
  f.put("b.ldr", kUpright);
  const std::string name = "n\n2 24 9 9 9 8 8 8\n0 x.ldr";
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", name}, f.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n1 line(s) written\n"), std::string::npos) << r.out;
  // Only the header text is escaped: the file on disk still carries the raw name, line feeds
  // included, which is why get(name) finds it.
  EXPECT_EQ(f.get(name), "0 Intersection a.ldr b.ldr\n0 Name: n\\x0A2 24 9 9 9 8 8 8\\x0A0 x.ldr\n"
                         "0 Author: Dovrin's Tricrux\n0\n"
                         "2 24 0.000000 1.000000 0.000000 4.000000 1.000000 0.000000\n0\n");
}

TEST(Cli, ModelsWithoutTrianglesRunThrough) {
  Folder f;
  // The type 1 line is a reference, which is not followed, so the count stays 0. It does cause a
  // note on standard error, so r.err is not compared here.
  f.put("a.ldr", "0 nothing here\n1 16 0 0 0 1 0 0 0 1 0 0 0 1 x.dat\n");
  f.put("b.ldr", "");
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner +
                       "\nRead file 1...\n0 triangles in file 1\n"
                       "\nRead file 2...\n0 triangles in file 2\n"
                       "Computing intersections\n\n0 triangle intersections found\n"
                       "0 small line(s) < 0.001 ignored\n"
                       "Condensing consecutive colinear lines...\n0 distinct direction(s)\n"
                       "Writing output file\n0 line(s) written\n");
  EXPECT_EQ(f.get("out.ldr"),
            "0 Intersection a.ldr b.ldr\n0 Name: out.ldr\n0 Author: Dovrin's Tricrux\n0\n0\n");
}

TEST(Cli, WrongArgumentCount) {
  Folder f;
  const std::string usage = "Usage: Tricrux LdrawFile1 LdrawFile2 LdrawIntersectionFileOut\n";
  // The first element spells out its type because the list's type is deduced from it; the plain
  // braces after it then convert to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"a.ldr", "b.ldr"}, {"a.ldr", "b.ldr", "c.ldr", "d.ldr"}}) {
    const RunResult r = run_tricrux(args, f.dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + usage + kPrompt);
    EXPECT_EQ(r.err, "");
  }
  // The third of four names stands where an output would, yet a run refused for its argument count
  // must not create it.
  EXPECT_FALSE(exists(f.path("c.ldr")));
}

TEST(Cli, MissingFirstInputTouchesNothing) {
  Folder f;
  f.put("b.ldr", kUpright);
  f.put("out.ldr", "keep me\n");
  const RunResult r = run_tricrux({"missing.ldr", "b.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "Can't open file\nmissing.ldr\n" + kPrompt);
  EXPECT_EQ(f.get("b.ldr"), kUpright);
  EXPECT_EQ(f.get("out.ldr"), "keep me\n");
}

TEST(Cli, MissingSecondInputTouchesNothing) {
  Folder f;
  f.put("a.ldr", kQuad);
  const RunResult r = run_tricrux({"a.ldr", "no such.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 2);
  // No "Read file 1..." comes before the message although a.ldr exists: both inputs are opened
  // before either is read.
  EXPECT_EQ(r.out, kBanner + "Can't open file\nno such.ldr\n" + kPrompt);
  EXPECT_FALSE(exists(f.path("out.ldr")));
}

TEST(Cli, OutputInAMissingFolder) {
  Folder f;
  f.put("a.ldr", kQuad);
  f.put("b.ldr", kUpright);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "nodir/out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 2);
  // Creating the output also comes before any reading, so the error directly follows the banner.
  EXPECT_EQ(r.out, kBanner + "Can't create file\nnodir/out.ldr\n" + kPrompt);
}

TEST(Cli, TooManyTrianglesInFileOne) {
  Folder f;
  // One triangle per copy makes 1001, one more than the 1000 that a run without options reads.
  f.put("a.ldr", repeat(kUpright, 1001));
  f.put("b.ldr", kQuad);
  f.put("out.ldr", "old result\n");
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kBanner + "\nRead file 1...\nToo many triangles in file 1\n" + kPrompt);
  EXPECT_EQ(f.get("out.ldr"), "old result\n");  // a failed run keeps the previous cut
}

TEST(Cli, TooManyTrianglesInFileTwo) {
  Folder f;
  f.put("a.ldr", kQuad);
  // 999 triangles and a quad of two make 1001: the quad's first half would still fit as number
  // 1000, its second does not, and the whole file is refused.
  f.put("b.ldr", repeat(kUpright, 999) + kQuad);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, kBanner + "\nRead file 1...\n2 triangles in file 1\n"
                             "\nRead file 2...\nToo many triangles in file 2\n" + kPrompt);
  EXPECT_TRUE(exists(f.path("out.ldr")));  // a new name is created, and stays empty
  EXPECT_EQ(f.get("out.ldr"), "");
}

TEST(Cli, FailureExitNeverWaitsOnClosedOrFinishedInput) {
  Folder f;
  for (Stdin in : {Stdin::kAtEnd, Stdin::kClosed, Stdin::kKey}) {
    // A single argument fails on the count alone, so the run gets to the prompt without needing
    // any file.
    const RunResult r = run_tricrux({"only one"}, f.dir, in);
    EXPECT_EQ(r.status, 1);  // -1 would mean the alarm killed a hung wait
    EXPECT_EQ(r.err, "");
  }
}

TEST(Cli, SuccessReadsNoStandardInput) {
  Folder f;
  f.put("a.ldr", kQuad);
  f.put("b.ldr", kUpright);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "cut.ldr"}, f.dir, Stdin::kClosed);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find(kPrompt), std::string::npos);
}

// A direct colour must not cost a triangle its coordinates.
TEST(Cli, DirectColourModelStillCuts) {
  Folder f;
  // A decimal reader would take the 0 of the colour and stop at the x, losing all the coordinates
  // behind it.
  f.put("a.ldr", "4 0x2FF0000 0 0 0 4 0 0 4 4 0 0 4 0\n");
  // This triangle stands in the plane y = 1. At z = 0 its sloping sides, a quarter of the way up,
  // are at x = -0.25 and x = 4.25, so the quad's edges clip the cut to x = 0 to 4.
  f.put("b.ldr", "3 0x2000000 -1 1 -1 5 1 -1 2 1 3\n");
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "cut.ldr"}, f.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(f.get("cut.ldr").find("2 24 0.000000 1.000000 0.000000 4.000000 1.000000 0.000000\n"),
            std::string::npos);
}

// The tail of an overlong comment must not become a triangle of its own.
TEST(Cli, OverlongLineAddsNoPhantomTriangle) {
  Folder f;
  // "0 " and 1021 dashes are 1023 characters, just what fgets takes into a 1024-byte buffer. The
  // next such read would start at " 3 16" and look like a triangle line.
  f.put("a.ldr", kQuad + "0 " + std::string(1021, '-') + " 3 16 -1 1 -1 5 1 -1 2 1 3\n");
  f.put("b.ldr", kUpright);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "cut.ldr"}, f.dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n2 triangles in file 1\n"), std::string::npos) << r.out;
}

// Creating the output empties it: when it is one of the inputs the user's model would be lost.
TEST(Cli, OutputThatNamesAnInputIsRefused) {
  Folder f;
  f.put("a.ldr", kModelText);
  f.put("b.ldr", kUpright);
  // A hard link has a path of its own and shares only the file's identity, so comparing paths,
  // even resolved ones, would not reveal it.
  ASSERT_EQ(link(f.path("a.ldr").c_str(), f.path("hard.ldr").c_str()), 0);
  ASSERT_EQ(symlink("b.ldr", f.path("soft.ldr").c_str()), 0);
  // For a folder /tmp/x1 this gives ../x1/b.ldr, which leads out of the working directory and back
  // in.
  const std::string other_spelling = "../" + f.dir.substr(f.dir.rfind('/') + 1) + "/b.ldr";
  for (const std::string& out : {std::string("a.ldr"), std::string("./a.ldr"), other_spelling,
                                 std::string("hard.ldr"), std::string("soft.ldr")}) {
    const RunResult r = run_tricrux({"a.ldr", "b.ldr", out}, f.dir);
    EXPECT_EQ(r.status, 2) << out;
    EXPECT_EQ(r.out, kBanner + "Can't create file\n" + out +
                         "\nOutput file is one of the input files\n" + kPrompt);
  }
  EXPECT_EQ(f.get("a.ldr"), kModelText);
  EXPECT_EQ(f.get("b.ldr"), kUpright);
}

TEST(Cli, WriteErrorIsNoSuccess) {
  Folder f;
  f.put("a.ldr", kQuad);
  f.put("b.ldr", kUpright);
  const RunResult r = run_tricrux({"a.ldr", "b.ldr", "/dev/full"}, f.dir);
  EXPECT_EQ(r.status, 2);
  // /dev/full opens normally and fails on writing with "no space left", so the line count is
  // already printed when the error is reported.
  const std::string tail = "Writing output file\n1 line(s) written\nCan't write file\n/dev/full\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size() - kPrompt.size()), tail + kPrompt);
}

TEST(Cli, ReadErrorIsNoSuccess) {
  Folder f;
  f.put("b.ldr", kUpright);
  // On Linux a directory can be opened for reading and only the read itself fails. That is why a
  // count of 0 is printed before the error, and why out.ldr already exists, empty.
  ASSERT_EQ(mkdir(f.path("folder.ldr").c_str(), 0755), 0);
  RunResult r = run_tricrux({"folder.ldr", "b.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "\nRead file 1...\n0 triangles in file 1\n"
                             "Can't read file\nfolder.ldr\n" + kPrompt);
  EXPECT_EQ(f.get("out.ldr"), "");

  // The same folder as file 2: file 1 is now read and counted in full before the failure.
  r = run_tricrux({"b.ldr", "folder.ldr", "out.ldr"}, f.dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, kBanner + "\nRead file 1...\n1 triangles in file 1\n"
                             "\nRead file 2...\n0 triangles in file 2\n"
                             "Can't read file\nfolder.ldr\n" + kPrompt);
}

}  // namespace
}  // namespace tricrux
