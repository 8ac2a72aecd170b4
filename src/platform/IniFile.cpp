/*
 * Keeps a settings file as its original lines, so writing it back changes only what was set or
 * removed. Parse records each line's text and, for key lines, the key, the unquoted value and
 * where the value starts. Each section maps a key to every line naming it and keeps an anchor: its
 * last header or key line. Set rewrites a line in place or hangs a new line on an anchor, and
 * SectionFor appends new sections to a tail. Text emits the top additions, the read lines with
 * what hangs on them, then the tail, skipping removed lines.
 */
#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/AtomicFile.h"
#include "core/FdOwner.h"

namespace olvek {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The name in "[name]", which may be followed by a comment.
std::optional<std::string> SectionName(const std::string& line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string::npos) return std::nullopt;
  const std::string rest = Trim(line.substr(close + 1));
  // Text after the bracket other than a comment makes this no header, so "[a] b" is read as an
  // ordinary line.
  if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

}  // namespace

std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// A value is quoted only when it would not read back as itself, with leading or trailing blanks or
// already wrapped in quotes: " a" is written quoted and Unquote restores " a". Line ends become
// spaces because a value lives on one line.
std::string QuoteIfNeeded(const std::string& value) {
  std::string line = value;
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  const bool readsBack = line == Trim(line) && line == Unquote(line);
  return readsBack ? line : '"' + line + '"';
}

Result<IniFile::Load> IniFile::ReadFrom(const std::string& path) {
  // Clears the file first, so a failed read leaves it empty rather than holding an earlier load.
  Parse({});
  // Not blocking: a FIFO with no writer would hold open() for ever. Only a
  // regular file is read, so the flag changes nothing for what is read.
  FdOwner fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno == ENOENT) return Load::Missing;
    return Error::FromErrno();
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return Error{EINVAL, "not a regular file"};
  // No settings file comes near this; a larger one is not what it seems.
  constexpr off_t kMaxBytes = 4 << 20;
  if (st.st_size > kMaxBytes) return Error{EFBIG, "larger than 4 MiB"};
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::FromErrno();
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    // Checked again while reading, since the file can grow after fstat.
    if (text.size() > static_cast<size_t>(kMaxBytes)) return Error{EFBIG, "larger than 4 MiB"};
  }
  Parse(text);
  return Load::Read;
}

void IniFile::Parse(const std::string& text) {
  *this = IniFile();
  Section* current = &m_Sections[""];
  for (size_t start = 0; start < text.size();) {
    const size_t newline = text.find('\n', start);
    const size_t end = newline == std::string::npos ? text.size() : newline;
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    const bool cr = !raw.empty() && raw.back() == '\r';
    // Only the first line decides the line ends of added lines, and only when it ended with a
    // newline.
    if (m_Lines.empty()) m_CrLf = cr && newline != std::string::npos;
    const std::string_view content(raw.data(), raw.size() - (cr ? 1 : 0));
    const std::string line = Trim(std::string(content));
    if (const auto name = SectionName(line)) {
      current = &m_Sections[*name];
      current->anchor = AddLine(std::move(raw));
      continue;
    }
    const auto equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string::npos || equals == 0) {
      AddLine(std::move(raw));
      continue;
    }
    std::string key = Trim(line.substr(0, equals));
    std::string value = Unquote(Trim(line.substr(equals + 1)));
    // The value's offset in the untrimmed line, past blanks after the first '='; for "  rate =
    // 8000\r" it is 9, and Set keeps those first 9 characters.
    const size_t valueAt = std::min(content.find_first_not_of(" \t", content.find('=') + 1), content.size());
    const size_t index = AddLine(std::move(raw), key, std::move(value), valueAt);
    current->keys[std::move(key)].push_back(index);
    current->anchor = index;
  }
  m_LinesRead = m_Lines.size();
  // A last line without a newline is remembered, so Text can drop the '\n' it adds while that line
  // is still emitted last.
  if (!text.empty() && text.back() != '\n') m_Unended = m_LinesRead - 1;
}

size_t IniFile::AddLine(std::string text, std::string key, std::string value, size_t valueAt) {
  m_Lines.push_back({std::move(text), std::move(key), std::move(value), valueAt, false, {}});
  return m_Lines.size() - 1;
}

IniFile::Section& IniFile::SectionFor(const std::string& name) {
  const auto [found, added] = m_Sections.try_emplace(name);
  // The root section and any section already known are used as they are; only a new named one gets
  // a header.
  if (!added || name.empty()) return found->second;
  // At the end of the file, set apart by a blank line.
  const std::string end = m_CrLf ? "\r" : "";
  const std::string text = Text();
  if (!text.empty() && !text.ends_with("\n\n") && !text.ends_with("\r\n\r\n")) m_Tail.push_back(AddLine(end));
  found->second.anchor = AddLine("[" + name + "]" + end);
  m_Tail.push_back(found->second.anchor);
  return found->second;
}

std::optional<std::string> IniFile::Value(const std::string& section, const std::string& key) const {
  const auto s = m_Sections.find(section);
  if (s == m_Sections.end()) return std::nullopt;
  const auto found = s->second.keys.find(key);
  if (found == s->second.keys.end() || found->second.empty()) return std::nullopt;
  // With a key repeated in a section the last line wins, and Set edits that same line.
  return m_Lines[found->second.back()].value;
}

bool IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = SectionFor(section);
  std::vector<size_t>& at = s.keys[key];
  const std::string written = QuoteIfNeeded(value);
  std::string readBack = Unquote(written);
  if (!at.empty()) {
    Line& line = m_Lines[at.back()];
    // A line that reads as the value already stays as it was typed.
    if (line.value == readBack) return false;
    const bool cr = !line.text.empty() && line.text.back() == '\r';
    line.text = line.text.substr(0, line.valueAt) + written + (cr ? "\r" : "");
    line.value = std::move(readBack);
    return true;
  }
  const size_t index = AddLine(key + "=" + written + (m_CrLf ? "\r" : ""), key, std::move(readBack), key.size() + 1);
  (s.anchor == kNone ? m_Top : m_Lines[s.anchor].added).push_back(index);
  at.push_back(index);
  return true;
}

bool IniFile::Remove(const std::string& section, const std::string& key) {
  const auto s = m_Sections.find(section);
  if (s == m_Sections.end()) return false;
  const auto found = s->second.keys.find(key);
  if (found == s->second.keys.end()) return false;
  const bool any = !found->second.empty();
  // Every line of a repeated key is marked, so no older value shows through afterwards.
  for (size_t line : found->second) m_Lines[line].removed = true;
  s->second.keys.erase(found);
  return any;
}

void IniFile::Emit(size_t line, std::string& out, size_t& last) const {
  if (!m_Lines[line].removed) {
    out += m_Lines[line].text;
    out += '\n';
    last = line;
  }
  // Lines added after this one follow it even when it was removed, and may carry added lines of
  // their own.
  for (size_t next : m_Lines[line].added) Emit(next, out, last);
}

std::string IniFile::Text() const {
  std::string out;
  size_t last = kNone;
  for (size_t line : m_Top) Emit(line, out, last);
  for (size_t line = 0; line < m_LinesRead; ++line) Emit(line, out, last);
  for (size_t line : m_Tail) Emit(line, out, last);
  // A last line without a line end stays so while it is last.
  if (last != kNone && last == m_Unended) out.pop_back();
  return out;
}

Status IniFile::WriteTo(const std::string& path) const { return WriteFileAtomically(path, Text(), 0600); }

}  // namespace olvek
