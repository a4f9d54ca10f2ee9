// The end of every failed run of tricrux.
#include "driver/driver.h"

#include <cstdio>

namespace tricrux {

int quit(int status) {
  std::fputs("Press <Enter> to quit", stdout);
  std::fflush(stdout);
  std::getchar();
  return status;
}

}  // namespace tricrux
