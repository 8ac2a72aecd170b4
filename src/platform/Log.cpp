/*
 * Writes time-stamped lines to standard output and an optional append-mode file, both guarded by
 * one mutex. Line takes the lock, lets Admit rate-limit by the text's first word, shortens the
 * text and hands it to Write. Write sends it to each open destination through WriteTo. Tell
 * reports the log's own trouble only where writing still works, and on standard error when nowhere
 * does. The destructor reports what was left out and what failed, then closes the file.
 */
#include "platform/Log.h"

#include <QDateTime>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace olvek {
namespace {

// The kind is everything before the first blank: "rig keyed" gives "rig", text with no blank is
// its own kind, and text starting with a blank has an empty kind.
std::string KindOf(const std::string& text) { return text.substr(0, text.find(' ')); }

std::string Stamp() { return LogTimeText(QDateTime::currentMSecsSinceEpoch()); }

// One line, of a length that a reader can take in.
std::string Shortened(const std::string& text) {
  // A 2500-byte text keeps its first 2000 bytes followed by "... (500 more bytes)".
  std::string line = text.size() <= Log::kMaxLineBytes
                         ? text
                         : text.substr(0, Log::kMaxLineBytes) + "... (" +
                               std::to_string(text.size() - Log::kMaxLineBytes) + " more bytes)";
  // Line breaks become blanks so that one call never spans several log lines.
  for (auto& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

std::string LogTimeText(int64_t wallMs) {
  return QDateTime::fromMSecsSinceEpoch(wallMs).toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
}

bool IsJournalStream(FILE* stream) {
  // A child of the service inherits the variable with its own output
  // elsewhere: only the very stream counts.
  const char* named = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  // JOURNAL_STREAM must parse as exactly two numbers; the stream's device and inode must then
  // match them.
  if (!named || !stream || std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return ::fstat(::fileno(stream), &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

Log::Log(const Clock& clock, FILE* out) : m_Clock(clock), m_Out{out, "standard output", IsJournalStream(out)} {}

Log::~Log() {
  // These notes go straight to Write, bypassing Admit, so the final counts are never themselves
  // left out.
  for (const auto& [kind, state] : m_Kinds)
    if (state.leftOut > 0)
      Write("(" + std::to_string(state.leftOut) + " more \"" + kind + "\" lines left out)", Severity::Information);
  // Each destination's failed count was only told once, at its first failure; the total is told
  // here.
  for (const Destination* to : {&m_Out, &m_File})
    if (to->failed > 0) Tell(std::to_string(to->failed) + " log lines could not be written to " + to->name);
  if (m_File.stream) std::fclose(m_File.stream);
}

Status Log::OpenFile(const std::string& path) {
  m_File.stream = std::fopen(path.c_str(), "a");
  m_File.name = path;
  return Status::FromErrno(m_File.stream != nullptr, path);
}

// Each kind refills at 5 lines a second up to 20. With the burst used up, 200 ms adds 200 × 5 /
// 1000 = 1 line. Subtracting unsigned 32-bit times still gives the right gap when the clock wraps.
bool Log::Admit(const std::string& kind, std::string& note) {
  // The kinds are the program's own first words; a guard all the same.
  if (m_Kinds.size() > 1000) m_Kinds.clear();
  const uint32_t now = m_Clock.NowMs();
  auto [it, fresh] = m_Kinds.try_emplace(kind);
  Kind& state = it->second;
  if (fresh) state.lastMs = now;
  state.allowance = std::min<double>(kBurst, state.allowance + (now - state.lastMs) * kLinesPerSecond / 1000.0);
  state.lastMs = now;
  if (state.allowance < 1) {
    ++state.leftOut;
    return false;
  }
  state.allowance -= 1;
  if (state.leftOut > 0) {
    note = " (" + std::to_string(state.leftOut) + " lines like it left out)";
    state.leftOut = 0;
  }
  return true;
}

void Log::Line(const std::string& text, Severity severity) {
  // The lock covers Admit and Write, so the rate state and the order of lines hold across threads.
  std::lock_guard<std::mutex> guard(m_Lock);
  std::string note;
  if (!Admit(KindOf(text), note)) return;
  // The note goes after shortening, so the left-out count is never cut off.
  Write(Shortened(text) + note, severity);
}

void Log::Write(const std::string& text, Severity severity) {
  const std::string stamp = Stamp();
  for (Destination* to : {&m_Out, &m_File}) {
    if (!to->stream || WriteTo(*to, stamp, text, severity)) continue;
    const int error = errno;
    // The postfix increment runs before Tell, so Tell already skips this destination and writes to
    // the others.
    if (to->failed++ == 0)
      Tell("log: cannot write to " + to->name + " (" + std::strerror(error) + "); the lines it misses are counted");
  }
}

bool Log::WriteTo(Destination& to, const std::string& stamp, const std::string& text, Severity severity) {
  const std::string priority = to.journal ? "<" + std::to_string(static_cast<int>(severity)) + ">" : "";
  // Each line is flushed, so a full disk or a closed reader shows up on that line's write.
  if (std::fprintf(to.stream, "%s%s %s\n", priority.c_str(), stamp.c_str(), text.c_str()) >= 0 &&
      std::fflush(to.stream) == 0)
    return true;
  const int error = errno;
  std::clearerr(to.stream);  // so that a destination that recovers is written again
  // errno is restored after clearerr, so Write reports the error of the write itself.
  errno = error;
  return false;
}

void Log::Tell(const std::string& text) {
  const std::string stamp = Stamp();
  bool told = false;
  for (Destination* to : {&m_Out, &m_File})
    if (to->stream && to->failed == 0) told = WriteTo(*to, stamp, text, Severity::Warning) || told;
  // Falls back to standard error when no destination took the line.
  if (!told) std::fprintf(stderr, "%s %s\n", stamp.c_str(), text.c_str());
}

}  // namespace olvek
