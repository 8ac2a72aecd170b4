/*
 * Holds the process-wide trace sink behind a lock and formats lines for it. g_enabled mirrors
 * whether a sink is set, so OLVEK_TRACE skips the formatting when none is.
 */
#include "core/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace olvek {
namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_sinkLock;
TraceSink& Sink() {
  static TraceSink sink;
  return sink;
}

}  // namespace

void SetTraceSink(TraceSink sink) {
  std::lock_guard<std::mutex> guard(g_sinkLock);
  Sink() = std::move(sink);
  // Set while still locked, so a true TraceEnabled follows a stored sink.
  g_enabled.store(static_cast<bool>(Sink()), std::memory_order_release);
}

void TraceToStderr() {
  SetTraceSink([](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  });
}

bool TraceEnabled() { return g_enabled.load(std::memory_order_acquire); }

void TraceWrite(const char* file, int line, std::string_view text) {
  const char* base = std::strrchr(file, '/');
  std::string out = StrFormat("%s(%d) : ", base ? base + 1 : file, line);
  out.append(text);
  std::lock_guard<std::mutex> guard(g_sinkLock);
  if (Sink()) Sink()(out);
}

std::string StrFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // Measures first with no buffer; the copy leaves args intact for the writing pass.
  const int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (needed > 0) {
    // One more byte for vsnprintf's terminating zero, trimmed off after.
    out.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
  }
  va_end(args);
  return out;
}

}  // namespace olvek
