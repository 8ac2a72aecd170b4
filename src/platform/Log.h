// The program's log: time-stamped lines to standard output and, when asked,
// appended to a file. Whatever a server or a device does, it stays
// readable and bounded: a line is cut at kMaxLineBytes, and lines of one
// kind (their first word) that come faster than kLinesPerSecond after a
// burst of kBurst are left out, and counted on the next line of that kind.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/Clock.h"
#include "core/Result.h"

namespace olvek {

class Log {
 public:
  static constexpr size_t kMaxLineBytes = 2000;
  static constexpr int kBurst = 20;
  static constexpr int kLinesPerSecond = 5;

  explicit Log(const Clock& clock = SteadyClock::Instance()) : m_Clock(clock) {}
  ~Log();
  // Failed when the file cannot be opened for appending.
  Status OpenFile(const std::string& path);
  void Line(const std::string& text);

 private:
  struct Kind {
    double allowance = kBurst;
    uint32_t lastMs = 0;
    long leftOut = 0;
  };
  // Whether a line of this kind goes out now; `note` tells of those left out.
  bool Admit(const std::string& kind, std::string& note);
  void Write(const std::string& text);

  const Clock& m_Clock;
  std::mutex m_Lock;
  FILE* m_File = nullptr;
  std::unordered_map<std::string, Kind> m_Kinds;
};

}  // namespace olvek
