#include "platform/AlsaQuiet.h"

#include <cstdarg>
#include <cstdio>

#include "core/Trace.h"

// alsa-lib 1.2.8 declares its thread-local error handler outside the header's
// extern "C" block, so a C++ caller would look for a mangled name. This file
// does not include the header and declares the C function itself.
extern "C" {
typedef void (*AlsaLocalErrorHandler)(const char* file, int line, const char* function, int code,
                                      const char* format, va_list args);
AlsaLocalErrorHandler snd_lib_error_set_local(AlsaLocalErrorHandler handler);
const char* snd_strerror(int code);
}

namespace olvek {

namespace {

void TraceAlsaLine(const char* file, int line, const char* function, int code, const char* format, va_list args) {
  if (!TraceEnabled()) return;
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  OLVEK_TRACE("alsa-lib %s:%d (%s): %s%s%s\n", file, line, function, text, code ? ": " : "",
              code ? snd_strerror(code) : "");
}

}  // namespace

AlsaQuiet::AlsaQuiet() : m_Previous(reinterpret_cast<void*>(snd_lib_error_set_local(TraceAlsaLine))) {}

AlsaQuiet::~AlsaQuiet() { snd_lib_error_set_local(reinterpret_cast<AlsaLocalErrorHandler>(m_Previous)); }

}  // namespace olvek
