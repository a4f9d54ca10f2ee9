// tricrux: the program's entry. The page's build (WebAssembly) also writes the run's record into
// the folder that its environment's TRICRUX_RECORD names: no other build reads that variable.
#include "driver/driver.h"

#include <cstdlib>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// The run's progress, handed to the page's worker as the run goes.
EM_JS(void, tell_progress, (int done, int total), {
  if (Module.onProgress) Module.onProgress(done, total);
});
#endif

int main(int argc, char* argv[]) {
#if defined(__EMSCRIPTEN__)
  if (const char* folder = std::getenv("TRICRUX_RECORD")) {
    static tricrux::RunRecord record;
    record.progress = tell_progress;
    record.status = tricrux::run_with_utf8_arguments(argc, argv, [](int n, char* args[]) {
      return tricrux::run_tricrux(n, args, &record);
    });
    tricrux::write_record(record, folder);
    return record.status;
  }
#endif
  return tricrux::run_with_utf8_arguments(argc, argv, [](int n, char* args[]) {
    return tricrux::run_tricrux(n, args);
  });
}
