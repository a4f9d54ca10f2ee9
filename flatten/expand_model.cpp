// The whole expansion is checked before a byte is written: each model is visited once, its
// triangle count is its own faces plus its references' counts, and its walk's lines are its own
// lines plus its references' walks (each formed once, so a model that asks for 10^12 triangles or
// lines through ten references a level is refused after a dozen files), and a model met again
// while it is still on the chain closes a cycle.
#include "flatten/flatten.h"

namespace tricrux {

namespace {

std::string model_name(const FlattenRun& run, int model) {
  const Model& m = run.models[model];
  const std::string& path = run.files[m.file].path;
  return m.section.empty() ? shown_path(path)
                           : shown_path(path) + " (" + shown_text(m.section, kShownName) + ")";
}

// a + b, or cap + 1 when that is more: both counts stay far from overflowing.
long long saturated_sum(long long a, long long b, long long cap) {
  return a + b > cap ? cap + 1 : a + b;
}

bool visit(FlattenRun& run, int model, std::vector<int>& chain, FlattenError& error) {
  run.models[model].state = 1;
  chain.push_back(model);
  long long triangles = 0, lines_walked = 0;
  int depth = 0;
  // By index: resolving may read new files, which grows run.models.
  for (size_t k = 0; k < run.models[model].lines.size(); ++k) {
    const long long line_number = run.models[model].lines[k].line_number;
    auto fail = [&](Failure kind, const std::string& what) {
      fail_at(error, kind, run.files[run.models[model].file].path, line_number, what);
      return false;
    };
    lines_walked = saturated_sum(lines_walked, 1, kMaxExpansionLines);
    if (run.models[model].lines[k].type != 1) {
      triangles = saturated_sum(triangles, run.models[model].lines[k].type == 3 ? 1 : 2,
                                kMaxFlattenTriangles);
    } else {
      int target = run.models[model].lines[k].target;
      if (target < 0) {
        // Resolving may read new files, which grows run.models: no reference into it is kept.
        const ModelLine line = run.models[model].lines[k];
        target = resolve_reference(run, model, line, error);
        if (target < 0) return false;
        run.models[model].lines[k].target = target;
      }
      if (run.models[target].state == 1) {
        std::string shown;
        bool on = false;
        for (int m : chain) {
          on = on || m == target;
          if (on) shown += model_name(run, m) + " -> ";
        }
        return fail(Failure::kInvalidModel, "reference cycle: " + shown + model_name(run, target));
      }
      if (run.models[target].state == 0) {
        // The chain holds the model and the levels above target: target is level chain.size().
        if (static_cast<int>(chain.size()) > kMaxReferenceDepth) {
          return fail(Failure::kTooLarge, "references nested more than " +
                                              std::to_string(kMaxReferenceDepth) + " levels deep");
        }
        if (!visit(run, target, chain, error)) return false;
      }
      triangles = saturated_sum(triangles, run.models[target].triangles, kMaxFlattenTriangles);
      lines_walked =
          saturated_sum(lines_walked, run.models[target].lines_walked, kMaxExpansionLines);
      if (run.models[target].depth + 1 > depth) depth = run.models[target].depth + 1;
    }
    if (depth > kMaxReferenceDepth) {
      return fail(Failure::kTooLarge, "references nested more than " +
                                          std::to_string(kMaxReferenceDepth) + " levels deep");
    }
    if (triangles > kMaxFlattenTriangles) {
      return fail(Failure::kTooLarge, "the model expands to more than " +
                                          std::to_string(kMaxFlattenTriangles) + " triangles");
    }
    // References to models that draw nothing cost the walk all the same: 2^64 of them from a
    // few kilobytes would never end.
    if (lines_walked > kMaxExpansionLines) {
      return fail(Failure::kTooLarge, "the model's references reach more than " +
                                          std::to_string(kMaxExpansionLines) +
                                          " lines (faces and references)");
    }
  }
  run.models[model].triangles = triangles;
  run.models[model].lines_walked = lines_walked;
  run.models[model].depth = depth;
  run.models[model].state = 2;
  chain.pop_back();
  return true;
}

}  // namespace

bool expand_model(FlattenRun& run, int model, FlattenError& error) {
  if (run.models[model].state == 2) return true;
  std::vector<int> chain;
  return visit(run, model, chain, error);
}

}  // namespace tricrux
