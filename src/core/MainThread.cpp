/*
 * Reports the file and line that broke the main-thread rule, then ends the process.
 */
#include "core/MainThread.h"

#include <cstdio>
#include <cstdlib>

namespace olvek {

void AbortOffMainThread(const char* file, int line) {
  std::fprintf(stderr, "%s:%d: called off the main thread\n", file, line);
  std::abort();
}

}  // namespace olvek
