// The exit status of every failure in each way to run: one table, every failure named.
#include "driver/driver.h"

namespace tricrux {

int exit_status(Failure failure, Program program) {
  // A plain run meets only the first five kinds and flatten mode all but kTooManyTriangles;
  // the flattener never sweeps. Each row still gives every way a status, for the code to need
  // no branch of its own.
  struct Statuses {
    int plain, flatten_mode, flattener;
  };
  Statuses s{};
  switch (failure) {
    case Failure::kUsage:            s = {1, 1, 1}; break;
    case Failure::kCannotRead:       s = {2, 2, 2}; break;
    case Failure::kCannotWrite:      s = {2, 2, 2}; break;
    case Failure::kOutputIsRead:     s = {2, 2, 2}; break;
    case Failure::kTooManyTriangles: s = {3, 3, 5}; break;
    case Failure::kTooLarge:         s = {3, 3, 5}; break;
    case Failure::kTooManySegments:  s = {4, 4, 5}; break;
    case Failure::kMissingReference: s = {5, 5, 3}; break;
    case Failure::kInvalidModel:     s = {6, 6, 4}; break;
    case Failure::kOutOfMemory:      s = {7, 7, 5}; break;
  }
  switch (program) {
    case Program::kPlain: return s.plain;
    case Program::kFlattenMode: return s.flatten_mode;
    case Program::kFlattener: return s.flattener;
  }
  return s.plain;
}

}  // namespace tricrux
