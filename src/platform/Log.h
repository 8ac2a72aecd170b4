// The program's log: time-stamped lines to standard output and, when asked,
// appended to a file. Whatever a server or a device does, it stays
// readable and bounded: a line is cut at kMaxLineBytes, and lines of one
// kind (their first word) that come faster than kLinesPerSecond after a
// burst of kBurst are left out, and counted on the next line of that kind.
// Where standard output is the journal's stream, each line starts with its
// syslog priority ("<4>"), so that the journal can sort by it. A line that
// cannot be written (a full disk, a reader gone) is counted; the first
// failure of each destination is told where the log still goes, and the
// count at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/Clock.h"
#include "core/Result.h"
#include "core/Severity.h"

namespace olvek {

// How the log writes the time of a line (local time, to the millisecond),
// for a face that shows the lines with their times.
std::string LogTimeText(int64_t wallMs);

// Whether `stream` is the one systemd's JOURNAL_STREAM (device:inode) names.
bool IsJournalStream(FILE* stream);

class Log {
 public:
  static constexpr size_t kMaxLineBytes = 2000;
  static constexpr int kBurst = 20;
  static constexpr int kLinesPerSecond = 5;

  // `out` stands in for standard output.
  explicit Log(const Clock& clock = SteadyClock::Instance(), FILE* out = stdout);
  ~Log();
  // Failed when the file cannot be opened for appending.
  Status OpenFile(const std::string& path);
  void Line(const std::string& text, Severity severity = Severity::Information);

 private:
  struct Kind {
    double allowance = kBurst;
    uint32_t lastMs = 0;
    long leftOut = 0;
  };
  // Where lines go, and how many could not be written there.
  struct Destination {
    FILE* stream = nullptr;
    std::string name;
    bool journal = false;
    long failed = 0;
  };
  // Whether a line of this kind goes out now; `note` tells of those left out.
  bool Admit(const std::string& kind, std::string& note);
  void Write(const std::string& text, Severity severity);
  // Writes to one destination; false when the write failed.
  bool WriteTo(Destination& to, const std::string& stamp, const std::string& text, Severity severity);
  // A line about the log itself, to every destination that still takes one.
  void Tell(const std::string& text);

  const Clock& m_Clock;
  std::mutex m_Lock;
  Destination m_Out;
  Destination m_File;
  std::unordered_map<std::string, Kind> m_Kinds;
};

}  // namespace olvek
