// The record of a run, for the page: what the run found, as data, beside its console.
#include "driver/driver.h"
#include "flatten/flatten.h"
#include "ldraw/ldraw.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tricrux {

namespace {

// These names go into result.json as the "failure" value, so changing one changes what a reader of
// the record has to match. The switch has no default, which lets a compiler warn about an
// enumerator without a name; the last return only serves a value outside the enum.
const char* failure_name(Failure failure) {
  switch (failure) {
    case Failure::kUsage: return "usage";
    case Failure::kCannotRead: return "cannot-read";
    case Failure::kCannotWrite: return "cannot-write";
    case Failure::kOutputIsRead: return "output-is-read";
    case Failure::kTooManyTriangles: return "too-many-triangles";
    case Failure::kTooLarge: return "too-large";
    case Failure::kTooManySegments: return "too-many-segments";
    case Failure::kMissingReference: return "missing-reference";
    case Failure::kInvalidModel: return "invalid-model";
    case Failure::kOutOfMemory: return "out-of-memory";
  }
  return "usage";
}

// text as a JSON string: the quote, the backslash and control bytes escaped; bytes above 0x7F
// as they are (the names are UTF-8).
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Plain char may be signed: the byte 0xC3 would then be negative, pass the test below 0x20 and
    // be escaped in the middle of a UTF-8 character.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Writes the bare floats in the machine's own byte order, without a count or header; an empty list
// gives an empty file. The file is closed before ok is looked at, so it is closed after a short
// write too, and an error that shows only at the final flush also counts as a failure.
bool write_floats(const std::string& path, const std::vector<float>& values) {
  FILE* out = open_file(path.c_str(), "wb");
  if (!out) return false;
  const bool ok = values.empty() || std::fwrite(values.data(), sizeof(float), values.size(), out) ==
                                        values.size();
  return std::fclose(out) == 0 && ok;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "RRGGBB" at text as r g b in [0, 1]; false for anything else.
bool rgb_of(const char* text, std::array<float, 3>& rgb) {
  // Reads two digits per channel, so the caller must make sure that six characters are there.
  // "FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0.
  for (int k = 0; k < 3; ++k) {
    const int high = hex_digit(text[2 * k]), low = hex_digit(text[2 * k + 1]);
    if (high < 0 || low < 0) return false;
    rgb[static_cast<size_t>(k)] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  return true;
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// x y z of each of t's points onto faces, where every one is finite (nothing can draw it else).
bool record_face(const Triangle& t, std::vector<float>& faces) {
  // Tested before anything is added, so a face adds nine floats or none. The result tells
  // record_trimmed whether a colour has to follow.
  if (!finite(t.V0) || !finite(t.V1) || !finite(t.V2)) return false;
  for (const Vec3* v : {&t.V0, &t.V1, &t.V2}) {
    faces.push_back(static_cast<float>(v->x));
    faces.push_back(static_cast<float>(v->y));
    faces.push_back(static_cast<float>(v->z));
  }
  return true;
}

}  // namespace

// triangles is the table's count, while faces leaves out triangles with a point that is not
// finite; faces may therefore hold fewer than nine floats per counted triangle.
void record_faces(const TriangleTable& table, ModelRecord& model) {
  model.triangles = table.count;
  model.faces.clear();
  model.faces.reserve(static_cast<size_t>(table.count) * 9);
  for (int i = 0; i < table.count; ++i) record_face(table.triangles[i], model.faces);
}

// Sorts each piece into kept or dropped by the same keeps_piece rule that the trimmed file uses. A
// colour is added only when record_face took the piece, which keeps the colour list in step with
// its face list, nine floats for nine. With an empty palette no colours are added at all. The
// lists are appended to, not cleared first.
void record_trimmed(const TrimmedModel& trimmed, const FlattenedModel& flat, int self,
                    const Keep* keep, const Palette& palette, ModelRecord& model) {
  model.trimmed = true;
  const bool coloured = !palette.by_code.empty();
  for (const TrimPiece& p : trimmed.pieces) {
    const bool kept = keeps_piece(self, keep, p.side);
    if (record_face(p.triangle, kept ? model.kept : model.dropped) && coloured) {
      record_face_colour(palette, *flat.colours[static_cast<size_t>(p.face)],
                         kept ? model.kept_colours : model.dropped_colours);
    }
  }
}

void record_lines(const SegmentTable& segments, RunRecord& record) {
  record.lines.clear();
  for (int i = 0; i < segments.count; ++i) {
    // A negative class takes a segment out of the record; each one left adds six floats, P and
    // then Q.
    if (segments.direction_class[i] < 0) continue;
    const Segment& s = segments.segments[i];
    if (!finite(s.P) || !finite(s.Q)) continue;
    for (const double v : {s.P.x, s.P.y, s.P.z, s.Q.x, s.Q.y, s.Q.z})
      record.lines.push_back(static_cast<float>(v));
  }
}

// Does nothing without a record, so callers need not test for one. A second call overwrites every
// field of the first. An empty reason is replaced by the message.
void record_failure(RunRecord* record, Failure failure, const std::string& file,
                    const std::string& message, long long line, const std::string& name,
                    const std::string& reason) {
  if (!record) return;
  record->failed = true;
  record->failure = failure;
  record->file = file;
  record->line = line;
  record->name = name;
  record->message = message;
  record->reason = reason.empty() ? message : reason;
}

// Writes result.json first and then the float files into folder, which must exist already. The
// chain stops at the first file that fails, so after false some files may be there and others not.
// Lists that are empty still get their file, so a successful call leaves the same set of names
// each time.
bool write_record(const RunRecord& r, const std::string& folder) {
  std::string json = "{";
  json += "\"status\":" + std::to_string(r.status);
  json += ",\"failed\":" + std::string(r.failed ? "true" : "false");
  // failure holds some enumerator even in a run that succeeded, so its name is written only when
  // failed is set.
  json += ",\"failure\":" + json_string(r.failed ? failure_name(r.failure) : "");
  json += ",\"file\":" + json_string(r.file);
  json += ",\"line\":" + std::to_string(r.line);
  json += ",\"name\":" + json_string(r.name);
  json += ",\"message\":" + json_string(r.message);
  json += ",\"reason\":" + json_string(r.reason);
  json += ",\"flattenMode\":" + std::string(r.flatten_mode ? "true" : "false");
  json += ",\"limits\":{\"triangles\":" +
          std::to_string(r.flatten_mode ? kMaxFlattenTriangles : kMaxTriangles) +
          ",\"segments\":" + std::to_string(r.flatten_mode ? kMaxFlattenSegments : kMaxSegments) +
          "}";
  json += ",\"cutComplete\":" + std::string(r.cut_complete ? "true" : "false");
  json += ",\"intersections\":" + std::to_string(r.counts.intersections);
  json += ",\"smallLines\":" + std::to_string(r.counts.small_lines);
  json += ",\"directions\":" + std::to_string(r.counts.directions);
  json += ",\"linesWritten\":" + std::to_string(r.counts.lines_written);
  json += ",\"paletteColours\":" + std::to_string(r.palette_colours);
  json += ",\"models\":[";
  for (int k = 0; k < 2; ++k) {
    const ModelRecord& m = r.models[k];
    json += std::string(k ? "," : "") + "{\"triangles\":" + std::to_string(m.triangles) +
            ",\"references\":" + std::to_string(m.references) + ",\"holds\":" +
            std::to_string(m.holds) + ",\"files\":" + std::to_string(m.files) +
            ",\"coloured\":" + (m.colours.empty() ? "false" : "true") +
            ",\"trimmed\":" + (m.trimmed ? "true" : "false") + "}";
  }
  json += "]}\n";
  FILE* out = open_file((folder + "/result.json").c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  // fclose stands first in the test so that the file is closed even when the write fell short.
  if (std::fclose(out) != 0 || !written) return false;
  return write_floats(folder + "/faces1.bin", r.models[0].faces) &&
         write_floats(folder + "/colours1.bin", r.models[0].colours) &&
         write_floats(folder + "/faces2.bin", r.models[1].faces) &&
         write_floats(folder + "/colours2.bin", r.models[1].colours) &&
         write_floats(folder + "/lines.bin", r.lines) &&
         write_floats(folder + "/kept1.bin", r.models[0].kept) &&
         write_floats(folder + "/dropped1.bin", r.models[0].dropped) &&
         write_floats(folder + "/keptcolours1.bin", r.models[0].kept_colours) &&
         write_floats(folder + "/droppedcolours1.bin", r.models[0].dropped_colours) &&
         write_floats(folder + "/kept2.bin", r.models[1].kept) &&
         write_floats(folder + "/dropped2.bin", r.models[1].dropped) &&
         write_floats(folder + "/keptcolours2.bin", r.models[1].kept_colours) &&
         write_floats(folder + "/droppedcolours2.bin", r.models[1].dropped_colours);
}

// Takes the colours from the first root whose ldconfig.ldr can be opened; a root that cannot be
// listed, lacks the file or does not let it be opened is passed over. If none has one the palette
// stays empty, which record_trimmed takes as no colours.
Palette library_palette(const std::vector<std::string>& roots) {
  Palette palette;
  for (const std::string& root : roots) {
    std::vector<std::string> names;
    std::string why;
    if (!folder_entries(root, names, why)) continue;
    std::string config;
    for (const std::string& name : names) {
      // The folder is searched by normalised name, but the file is opened under the spelling found
      // there, as a file system that tells case apart needs.
      if (normalised_name(name) == "ldconfig.ldr") config = root + "/" + name;
    }
    if (config.empty()) continue;
    FILE* in = open_file(config.c_str(), "rb");
    if (!in) continue;
    // "0 !COLOUR name CODE n VALUE #RRGGBB ...": the code and its value.
    static LineReader reader;
    // The reader is static and keeps its state between calls, so it has to be started on each new
    // stream before the first read_line.
    start_lines(reader, in);
    char line[kLineBuffer];
    while (read_line(reader, line) > 0) {
      char code[32], value[16];
      // "0 !COLOUR Name CODE 4 VALUE #FF8000" gives code "4" and value "FF8000". The skipped name
      // is not counted, hence 2. The widths leave room for the terminating null in both arrays.
      if (std::sscanf(line, " 0 !COLOUR %*s CODE %31s VALUE #%15s", code, value) != 2) continue;
      std::array<float, 3> rgb;
      // The length test comes first because rgb_of reads six characters. emplace keeps the entry
      // already there, so the first definition of a repeated code holds.
      if (std::strlen(value) >= 6 && rgb_of(value, rgb)) palette.by_code.emplace(code, rgb);
    }
    std::fclose(in);
    break;  // the first root that has one
  }
  return palette;
}

void record_face_colour(const Palette& palette, const std::string& token, std::vector<float>& colours) {
  // -1 stands for no colour of its own: it remains when colour_of finds none for code 16 or a code
  // the palette lacks. The triple is then added once per corner, nine floats to match the nine of
  // record_face.
  std::array<float, 3> rgb = {-1, -1, -1};
  colour_of(palette, token, rgb);
  for (int v = 0; v < 3; ++v) colours.insert(colours.end(), rgb.begin(), rgb.end());
}

// A direct colour carries its value in the token: "0x2FF8000" has nine characters, and the six
// after "0x2" go to rgb_of without the palette. Code 16 is LDraw's main colour, taken from
// whatever refers to the part, so it gets no value even if the palette lists one.
bool colour_of(const Palette& palette, const std::string& token, std::array<float, 3>& rgb) {
  if (token.size() == 9 && token.compare(0, 3, "0x2") == 0) return rgb_of(token.c_str() + 3, rgb);
  if (token == "16") return false;
  const auto found = palette.by_code.find(token);
  if (found == palette.by_code.end()) return false;
  rgb = found->second;
  return true;
}

}  // namespace tricrux
