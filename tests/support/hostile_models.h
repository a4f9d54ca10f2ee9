// Small files that ask a reader for a great deal of work, shared by the suites of both programs.
#pragma once

#include <map>
#include <string>

namespace tricrux {

// levels files that each place the next ten times, the first named top and the last holding
// leaf: 10^levels copies of leaf from a few hundred bytes.
inline std::map<std::string, std::string> ten_a_level(int levels, const std::string& top,
                                                      const std::string& leaf) {
  std::map<std::string, std::string> files;
  for (int level = 0; level < levels; ++level) {
    std::string text;
    for (int k = 0; k < 10; ++k)
      text += "1 16 0 0 0 1 0 0 0 1 0 0 0 1 l" + std::to_string(level + 1) + ".dat\n";
    files[level == 0 ? top : "l" + std::to_string(level) + ".dat"] = text;
  }
  files["l" + std::to_string(levels) + ".dat"] = leaf;
  return files;
}

// A multi-part file of levels sections, each placing the next twice, the last drawing nothing but
// an edge line: 2^levels references to walk from a few kilobytes, with no face to count.
inline std::string empty_leaf_bomb(int levels = 64) {
  const std::string place = "1 16 0 0 0 1 0 0 0 1 0 0 0 1 s";
  std::string text;
  for (int level = 0; level < levels; ++level) {
    const std::string next = std::to_string(level + 1) + ".ldr\n";
    text += "0 FILE s" + std::to_string(level) + ".ldr\n" + place + next + place + next;
  }
  return text + "0 FILE s" + std::to_string(levels) + ".ldr\n2 24 0 0 0 1 1 1\n";
}

// lines lines that end as end ends them: comments, with a face every hundredth line.
inline std::string many_lines(int lines, const std::string& end) {
  std::string text;
  for (int k = 0; k < lines; ++k)
    text += (k % 100 == 0 ? "3 16 0 0 0 1 0 0 0 1 0" : "0 a comment line") + end;
  return text;
}

}  // namespace tricrux
