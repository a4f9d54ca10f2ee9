// Reading one LDraw file into models: a plain file is one model; a multi-part file is one model
// per section, the first being the main one. Only faces (types 3 and 4) and references (type 1)
// are kept; comments, meta lines, edge lines (2) and optional lines (5) draw nothing solid.
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tricrux {

namespace {


// A number as glibc's strtod reads it, and only when the whole token is that number and it is
// finite (read_number_token).
bool to_number(std::string_view token, double& value) {
  return read_number_token(token.data(), token.data() + token.size(), value);
}

// The number that starts at p, read in place, when it is a plain decimal ended by white space or
// the line's end (almost every number of a model); nullptr for any other text, which the caller
// then reads as a token. The same value and the same refusals as to_number.
const char* plain_number(const char* p, const char* end, double& value) {
  if (p >= end || *p == '+') return nullptr;
  const char* const stop = read_decimal(p, value);
  if (!stop || (stop < end && !is_space(*stop)) || std::isinf(value)) return nullptr;
  // A nonzero decimal too small for a double is refused, as strtod's range error.
  if (value == 0.0) {
    for (const char* c = p; c < stop && *c != 'e' && *c != 'E'; ++c)
      if (*c >= '1' && *c <= '9') return nullptr;
  }
  return stop;
}

bool to_line_type(std::string_view token, int& type) {
  if (token.empty() || token.size() > 9) return false;
  auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), type);
  return ec == std::errc() && ptr == token.data() + token.size();
}

// "0 FILE name" or "0 NOFILE" or "0 !DATA name": the words after the 0.
bool is_meta(std::string_view first, std::string_view second, const char* word) {
  return first == "0" && second == word;
}

std::string rest_of_line(const char* at, const char* end) {
  while (at < end && is_space(*at)) ++at;
  while (end > at && is_space(end[-1])) --end;
  return std::string(at, static_cast<size_t>(end - at));
}

// Parses one face or reference line; false with error set when it is malformed.
bool parse_line(int type, const char* at, const char* end, long long line_number,
                const std::string& path, ModelLine& line, FlattenError& error) {
  line.type = type;
  line.line_number = line_number;
  line.target = -1;
  const std::string_view colour = next_token(at, end);
  line.colour.assign(colour.data(), colour.size());
  line.inherits = colour == "16";
  const int numbers = type == 1 ? 12 : type == 3 ? 9 : 12;
  // Formed only for a line that is refused.
  auto needs = [&] {
    return "a type " + std::to_string(type) + " line needs a colour and " +
           std::to_string(numbers) + " numbers" + (type == 1 ? " before the file name" : "");
  };
  // A NUL byte would end the colour for every C reader of the written line, which would then
  // read no coordinates at all: such a token is no colour either.
  if (colour.size() > static_cast<size_t>(kMaxColourToken) ||
      colour.find('\0') != std::string_view::npos) {
    fail_at(error, Failure::kInvalidModel, path, line_number,
            needs() + "; '" + shown_text(colour, kShownToken) + "' is no colour");
    return false;
  }
  for (int k = 0; k < numbers; ++k) {
    while (at < end && is_space(*at)) ++at;
    if (const char* stop = colour.empty() ? nullptr : plain_number(at, end, line.v[k])) {
      at = stop;
      continue;
    }
    const std::string_view token = next_token(at, end);
    if (colour.empty() || !to_number(token, line.v[k])) {
      fail_at(error, Failure::kInvalidModel, path, line_number,
              needs() + (token.empty() ? "" : "; '" + shown_text(token, kShownToken) +
                                                  "' is not a number"));
      return false;
    }
  }
  for (int k = numbers; k < 12; ++k) line.v[k] = 0.0;
  if (type == 1) {
    line.name = rest_of_line(at, end);
    if (line.name.empty()) {
      fail_at(error, Failure::kInvalidModel, path, line_number, "a reference without a file name");
      return false;
    }
  }
  return true;
}

// A line that holds a NUL: refused with the reason a face or reference line gives first, where
// its fields are wrong too, else for the NUL.
int refuse_nul(const char* at, const char* end, long long line_number, const std::string& path,
               FlattenError& error) {
  const char* cursor = at;
  const std::string_view first = next_token(cursor, end);
  int type = -1;
  ModelLine line;
  if (to_line_type(first, type) && (type == 1 || type == 3 || type == 4) &&
      !parse_line(type, cursor, end, line_number, path, line, error))
    return -1;
  fail_at(error, Failure::kInvalidModel, path, line_number,
          "a NUL byte in the line: no text line holds one");
  return -1;
}

// The back-face statements of one section as read so far (0 BFC ...: CERTIFY [CW|CCW],
// NOCERTIFY, CW, CCW, CLIP [CW|CCW], NOCLIP, INVERTNEXT, words in any order on one line).
struct BackFaces {
  bool certified = false, refused = false;  // refused: NOCERTIFY, or CERTIFY after a line that draws
  bool drawn = false;                       // a line of type 1 to 5 came
  bool clip = true, invert_next = false;
  Winding winding = Winding::kCounterClockwise;
};

// Takes the words of a 0 BFC line. Words it does not know leave the state as it is.
void read_back_faces(const char* at, const char* end, BackFaces& state) {
  bool certify = false;
  for (std::string_view word = next_token(at, end); !word.empty(); word = next_token(at, end)) {
    if (word == "CERTIFY") certify = true;
    else if (word == "NOCERTIFY") state.refused = true, state.certified = false;
    else if (word == "CW") state.winding = Winding::kClockwise;
    else if (word == "CCW") state.winding = Winding::kCounterClockwise;
    else if (word == "CLIP") state.clip = true;
    else if (word == "NOCLIP") state.clip = false;
    else if (word == "INVERTNEXT") state.invert_next = true;
  }
  if (certify) {
    // Only the header may certify: a file that drew before it stated nothing for those lines.
    if (state.drawn) state.refused = true;
    state.certified = !state.refused;
  }
}

int new_model(FlattenRun& run, int file, const std::string& section) {
  Model model;
  model.section = section;
  model.file = file;
  run.models.push_back(std::move(model));
  return static_cast<int>(run.models.size()) - 1;
}

// text ends with a NUL past its last byte (text.data()[text.size()] == '\0').
int parse_file(FlattenRun& run, const std::string& path, const std::string& folder,
               std::string_view text, FlattenError& error) {
  const int file = static_cast<int>(run.files.size());
  run.files.push_back(ModelFile{path, folder, {}, -1});
  int current = -1;       // the model that takes the lines; -1 before the first line
  bool in_data = false;   // inside a 0 !DATA section: embedded bytes, not a model
  BackFaces back_faces;   // of the section being read
  const char* at = text.data();
  const char* const stop = text.data() + text.size();
  if (text.substr(0, 3) == kByteOrderMark) at += 3;  // not part of the first line
  // No text line holds a NUL: a C reader of the line would end it there and read a shorter one
  // (a reference "x.dat<NUL>junk" would open x.dat). The first is found once for the file.
  const char* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<size_t>(stop - at)));
  for (long long line_number = 1; at < stop; ++line_number) {
    const char* end = line_end(at, stop);  // LF, CR LF or a lone CR
    if (!end) end = stop;
    if (nul && nul < end) return refuse_nul(at, end, line_number, path, error);
    const char* cursor = at;
    const std::string_view first = next_token(cursor, end);
    const char* after_first = cursor;
    // Only a line of type 0 may be a section's start or end.
    const std::string_view second = first == "0" ? next_token(cursor, end) : std::string_view();
    if (is_meta(first, second, "FILE") || is_meta(first, second, "!DATA")) {
      in_data = second == "!DATA";
      back_faces = BackFaces{};
      if (!in_data) {
        const std::string name = rest_of_line(cursor, end);
        const std::string key = normalised_name(name);
        current = new_model(run, file, name);
        // The first section of a name wins, as a viewer finds it.
        run.files[file].sections.emplace(key, current);
        if (run.files[file].first_model < 0) run.files[file].first_model = current;
      }
    } else if (is_meta(first, second, "NOFILE")) {
      in_data = false;
      current = -1;
      back_faces = BackFaces{};
    } else if (!in_data && is_meta(first, second, "BFC")) {
      read_back_faces(cursor, end, back_faces);
      if (current >= 0) run.models[current].certified = back_faces.certified;
    } else if (!in_data) {
      int type = -1;
      const bool draws = to_line_type(first, type) && type >= 1 && type <= 5;
      if (draws && (type == 1 || type == 3 || type == 4)) {
        if (current < 0) {
          // Lines before any section, or between a NOFILE and the next FILE, belong to the main
          // model (which they start when there is none yet).
          if (run.files[file].first_model < 0) {
            current = new_model(run, file, "");
            run.files[file].first_model = current;
          } else {
            current = run.files[file].first_model;
          }
        }
        ModelLine line;
        if (!parse_line(type, after_first, end, line_number, path, line, error)) return -1;
        line.winding = back_faces.clip ? back_faces.winding : Winding::kBothSides;
        line.invert = type == 1 && back_faces.invert_next;
        run.models[current].certified = back_faces.certified;
        run.models[current].has_faces = run.models[current].has_faces || type != 1;
        run.models[current].lines.push_back(std::move(line));
      }
      if (draws) {
        back_faces.drawn = true;
        back_faces.invert_next = false;
      }
    }
    at = end < stop ? end + 1 : stop;
  }
  if (run.files[file].first_model < 0) run.files[file].first_model = new_model(run, file, "");
  return run.files[file].first_model;
}

}  // namespace

void fail_at(FlattenError& error, Failure kind, const std::string& path, long long line,
             const std::string& what) {
  error.kind = kind;
  error.file = path;
  error.line = line;
  error.what = what;
  error.message = line > 0 ? line_place(path, line) + what : shown_path(path) + ": " + what;
}

std::string line_place(const std::string& path, long long line_number) {
  return shown_path(path) + ":" + std::to_string(line_number) + ": ";
}

std::string shown_text(std::string_view text, size_t limit) {
  size_t cut = text.size();
  if (cut > limit) {
    cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string shown;
  shown.reserve(cut + 8);
  for (size_t k = 0; k < cut; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c < 0x20 || c == 0x7F) {
      const char hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (cut < text.size()) shown += "...";
  return shown;
}

std::string shown_path(const std::string& path) { return shown_text(path, path.size()); }

std::string normalised_name(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

int load_model_file(FlattenRun& run, const std::string& path, FlattenError& error) {
  const auto known = run.file_by_path.find(path);
  if (known != run.file_by_path.end()) return run.files[known->second].first_model;
  auto fail = [&](Failure kind, const std::string& what) {
    fail_at(error, kind, path, 0, what);
    return -1;
  };
  const PathKind kind = path_kind(path);
  if (kind == PathKind::kFolder) return fail(Failure::kCannotRead, "cannot read a folder");
  // A device or a pipe has no end to trust (/dev/zero never ends) and no size to bound.
  if (kind == PathKind::kOther)
    return fail(Failure::kCannotRead,
                "is not a regular file (a device or a pipe): give a model file");
  FILE* in = open_file(path.c_str(), "rb");
  if (!in) return fail(Failure::kCannotRead, std::string("cannot open: ") + std::strerror(errno));
  const long long size = file_bytes(in);
  if (size < 0) {
    const int why = errno;
    std::fclose(in);
    return fail(Failure::kCannotRead, std::string("cannot read: ") + std::strerror(why));
  }
  if (size > kMaxModelBytes) {
    std::fclose(in);
    return fail(Failure::kTooLarge, std::to_string(size) + " bytes: a model file holds at most " +
                                      std::to_string(kMaxModelBytes) + " bytes");
  }
  // Read into the one buffer that is parsed, not filled first: the file is never held twice.
  const size_t bytes = static_cast<size_t>(size);
  const std::unique_ptr<char[]> text(new char[bytes + 1]);
  const size_t got = std::fread(text.get(), 1, bytes, in);
  const int why = errno;
  // A file that holds more than its size says (a file of the system's, such as /proc/self/mounts,
  // says 0) would be read in part without a word.
  char more;
  const bool beyond = got == bytes && std::fread(&more, 1, 1, in) == 1;
  std::fclose(in);
  if (got != bytes)
    return fail(Failure::kCannotRead, std::string("cannot read: ") + std::strerror(why));
  if (beyond)
    return fail(Failure::kCannotRead,
                "holds more than its size of " + std::to_string(size) +
                    " bytes (a file the system makes as it is read?): give a model file");
  text[bytes] = '\0';
  const std::string folder = parent_folder(path);
  const int model = parse_file(run, path, folder, std::string_view(text.get(), bytes), error);
  if (model >= 0) run.file_by_path.emplace(path, run.models[model].file);
  return model;
}

int load_model_text(FlattenRun& run, const std::string& name, const std::string& text,
                    FlattenError& error) {
  return parse_file(run, name, "", text, error);
}

}  // namespace tricrux
