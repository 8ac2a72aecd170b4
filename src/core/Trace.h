// Diagnostic trace lines: off unless a sink is installed. They carry no
// behaviour; the program switches them on with --trace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace olvek {

using TraceSink = std::function<void(std::string_view line)>;

// Installs the sink that receives every trace line; an empty sink switches
// tracing off.
void SetTraceSink(TraceSink sink);
// Convenience: trace lines go to standard error.
void TraceToStderr();
bool TraceEnabled();
// Delivers one line, prefixed with the source location, to the sink.
void TraceWrite(const char* file, int line, std::string_view text);

// printf-style formatting into a std::string.
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace olvek

#define OLVEK_TRACE(...)                                                                   \
  do {                                                                                     \
    if (::olvek::TraceEnabled())                                                           \
      ::olvek::TraceWrite(__FILE__, __LINE__, ::olvek::StrFormat(__VA_ARGS__));            \
  } while (0)
