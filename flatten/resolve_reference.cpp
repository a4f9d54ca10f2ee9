// Finding the file a reference names. LDraw names are written on case-insensitive systems with
// backslashes ("S\3001S01.DAT"), while the library may sit on a case-sensitive one: each part of
// the name is matched against the folder's listing, read once per folder.
#include "flatten/flatten.h"


namespace tricrux {

namespace {

const std::map<std::string, std::string>& listing(FlattenRun& run, const std::string& folder) {
  const auto known = run.listings.find(folder);
  if (known != run.listings.end()) return known->second;
  std::map<std::string, std::string> names;
  std::vector<std::string> entries;
  std::string why;
  // A folder that is not there finds nothing; one the system will not list must say so.
  if (!folder_entries(folder, entries, why)) {
    run.unreadable = folder;
    run.unreadable_why = why;
  }
  for (const std::string& name : entries)
    names.emplace(normalised_name(name), name);  // of two names that differ in case, one wins
  return run.listings.emplace(folder, std::move(names)).first->second;
}

// The entry of folder named part in any case, or an empty string.
std::string find_entry(FlattenRun& run, const std::string& folder, const std::string& part) {
  const auto& names = listing(run, folder);
  const auto found = names.find(normalised_name(part));
  return found == names.end() ? std::string() : folder + "/" + found->second;
}

// The parts of a normalised name ("s/3001s01.dat" -> "s", "3001s01.dat"), empty parts dropped.
std::vector<std::string> name_parts(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= key.size()) {
    const size_t slash = key.find('/', start);
    const size_t stop = slash == std::string::npos ? key.size() : slash;
    if (stop > start) parts.push_back(key.substr(start, stop - start));
    start = stop + 1;
  }
  return parts;
}

// The regular file that parts name below folder, or an empty string. Each part is tried as
// written, then in lower case (the library's own spelling), and only when both miss, and listing
// is set, is the folder's listing read: reading the 18,000 names of a library's parts/ costs a run
// more than the rest of its work, and an exact spelling always wins over one that differs in case.
std::string find_below(FlattenRun& run, const std::string& folder,
                       const std::vector<std::string>& spelled,
                       const std::vector<std::string>& parts, bool listing) {
  std::string at = folder;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (parts[k] == ".") continue;
    const bool last = k + 1 == parts.size();
    auto is_there = [last](const std::string& path) {
      return path_kind(path) == (last ? PathKind::kFile : PathKind::kFolder);
    };
    if (is_there(at + "/" + spelled[k])) {
      at += "/" + spelled[k];
    } else if (spelled[k] != parts[k] && is_there(at + "/" + parts[k])) {
      at += "/" + parts[k];
    } else {
      at = listing ? find_entry(run, at, parts[k]) : std::string();
      if (at.empty()) return at;
    }
  }
  return path_kind(at) == PathKind::kFile ? at : std::string();
}

}  // namespace

std::vector<std::string> library_search_folders(const std::vector<std::string>& roots,
                                                std::vector<RootNote>* notes) {
  std::vector<std::string> folders;
  for (const std::string& root : roots) {
    FlattenRun scratch;
    auto note = [&](const std::string& why, bool unreadable = false) {
      if (notes) notes->push_back(RootNote{"'" + shown_path(root) + "' " + why, unreadable});
    };
    const PathKind kind = path_kind(root);
    if (kind == PathKind::kNothing) {
      note("does not exist");
      continue;
    }
    if (kind != PathKind::kFolder) {
      note("is not a folder");
      continue;
    }
    const std::string base = root.size() > 1 && (root.back() == '/' || root.back() == '\\')
                                 ? root.substr(0, root.size() - 1)
                                 : root;
    const std::string unofficial = find_entry(scratch, base, "unofficial");
    const std::string candidates[] = {
        find_entry(scratch, base, "parts"), find_entry(scratch, base, "p"),
        find_entry(scratch, base, "models"),
        unofficial.empty() ? std::string() : find_entry(scratch, unofficial, "parts"),
        unofficial.empty() ? std::string() : find_entry(scratch, unofficial, "p")};
    const size_t before = folders.size();
    for (const std::string& folder : candidates) {
      if (!folder.empty() && path_kind(folder) == PathKind::kFolder) folders.push_back(folder);
    }
    if (folders.size() > before) continue;
    if (!scratch.unreadable.empty()) {
      note("cannot be read: " + scratch.unreadable_why, true);
      continue;
    }
    const std::string last = normalised_name(last_part(base));
    note(last == "parts" || last == "p"
             ? "looks like a library's " + last + "/ folder itself: give the folder that holds it"
             : "holds no parts/ or p/ folder");
  }
  return folders;
}

int resolve_reference(FlattenRun& run, int model, const ModelLine& line, FlattenError& error) {
  const Model& from = run.models[model];
  const std::string& path = run.files[from.file].path;
  auto fail = [&](Failure kind, const std::string& what) {
    fail_at(error, kind, path, line.line_number, what);
    error.name = line.name;
    return -1;
  };
  const std::string key = normalised_name(line.name);
  const std::vector<std::string> parts = name_parts(key);
  std::string slashed = line.name;  // as written, but for its separators
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  const std::vector<std::string> spelled = name_parts(slashed);
  const bool drive = key.size() >= 2 && key[1] == ':';
  bool climbs = false;
  for (const std::string& part : parts) climbs = climbs || part == "..";
  const std::string shown_name = "'" + shown_text(line.name, kShownName) + "'";
  if (key[0] == '/' || drive || climbs) {
    return fail(Failure::kInvalidModel, "reference " + shown_name +
                                             " is refused: a name must stay inside the folder it "
                                             "is looked up in (no absolute path, no '..')");
  }

  // 1. A section of the multi-part file that holds the line.
  const ModelFile& file = run.files[from.file];
  const auto section = file.sections.find(key);
  if (section != file.sections.end()) return section->second;

  // 2. The folder of that file, then 3. the library, in order; the answer is kept per folder.
  // Per spelling: where x.dat and X.DAT both exist, each name finds its own.
  const std::string cache_key = file.folder + '\n' + slashed;
  const auto known = run.resolved.find(cache_key);
  if (known != run.resolved.end()) return known->second;
  std::string found;
  run.unreadable.clear();
  // Every folder is first tried by the name as written and in lower case, and only when all of
  // them miss are their listings read, in the same order: a part of the library's parts/ is
  // usually named in another case than the model's folder holds it, and a primitive is in p/, so
  // that a listing read on the way would be read by almost every run.
  std::vector<const std::string*> folders;
  if (!file.folder.empty()) folders.push_back(&file.folder);
  for (const std::string& folder : run.search_folders) folders.push_back(&folder);
  for (const bool listing : {false, true}) {
    for (size_t k = 0; found.empty() && k < folders.size(); ++k)
      found = find_below(run, *folders[k], spelled, parts, listing);
  }
  if (found.empty()) {
    std::string roots;
    bool unreadable_root = false;
    for (const RootNote& note : run.root_notes) {
      roots += (roots.empty() ? "" : "; ") + note.text;
      unreadable_root = unreadable_root || note.unreadable;
    }
    if (!run.unreadable.empty() || unreadable_root) {
      return fail(Failure::kCannotRead,
                  "reference " + shown_name + " cannot be looked up: " +
                      (run.unreadable.empty() ? roots
                                              : shown_path(run.unreadable) + ": cannot read: " +
                                                    run.unreadable_why));
    }
    std::string where;
    if (!run.search_folders.empty()) {
      where = " in the model's folder or the library";
      if (!roots.empty()) where += " (" + roots + ")";
    } else if (!roots.empty()) {
      where = " (no library: " + roots + ")";
    } else {
      where = " (no library: give -L DIR or set LDRAWDIR)";
    }
    return fail(Failure::kMissingReference, "reference " + shown_name + " not found" + where);
  }
  const int target = load_model_file(run, found, error);
  if (target >= 0) run.resolved.emplace(cache_key, target);
  return target;
}

}  // namespace tricrux
