#include "platform/Log.h"

#include <QDateTime>

#include <algorithm>

namespace olvek {
namespace {

std::string KindOf(const std::string& text) { return text.substr(0, text.find(' ')); }

// One line, of a length that a reader can take in.
std::string Shortened(const std::string& text) {
  std::string line = text.size() <= Log::kMaxLineBytes
                         ? text
                         : text.substr(0, Log::kMaxLineBytes) + "... (" +
                               std::to_string(text.size() - Log::kMaxLineBytes) + " more bytes)";
  for (auto& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

}  // namespace

Log::~Log() {
  for (const auto& [kind, state] : m_Kinds)
    if (state.leftOut > 0) Write("(" + std::to_string(state.leftOut) + " more \"" + kind + "\" lines left out)");
  if (m_File) std::fclose(m_File);
}

Status Log::OpenFile(const std::string& path) {
  m_File = std::fopen(path.c_str(), "a");
  return Status::FromErrno(m_File != nullptr, path);
}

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

void Log::Line(const std::string& text) {
  std::lock_guard<std::mutex> guard(m_Lock);
  std::string note;
  if (!Admit(KindOf(text), note)) return;
  Write(Shortened(text) + note);
}

void Log::Write(const std::string& text) {
  const std::string stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss.zzz").toStdString();
  std::printf("%s %s\n", stamp.c_str(), text.c_str());
  std::fflush(stdout);
  if (m_File) {
    std::fprintf(m_File, "%s %s\n", stamp.c_str(), text.c_str());
    std::fflush(m_File);
  }
}

}  // namespace olvek
