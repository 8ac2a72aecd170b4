#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/FdOwner.h"

namespace olvek {
namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

struct Header {
  std::string name;
  std::string comment;  // from its ';' or '#' on; empty when there is none
};

// "[name]", which may be followed by a comment.
std::optional<Header> ReadHeader(const std::string& line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string::npos) return std::nullopt;
  std::string rest = Trim(line.substr(close + 1));
  if (!rest.empty() && rest.front() != ';' && rest.front() != '#') return std::nullopt;
  return Header{Trim(line.substr(1, close - 1)), std::move(rest)};
}

}  // namespace

std::string Unquote(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

std::string QuoteIfNeeded(const std::string& value) {
  std::string line = value;
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  const bool readsBack = line == Trim(line) && line == Unquote(line);
  return readsBack ? line : '"' + line + '"';
}

IniFile::IniFile() { Clear(); }

void IniFile::Clear() {
  m_Sections.assign(1, Section{});
  m_SectionIndex = {{"", 0}};
}

Result<IniFile::Load> IniFile::ReadFrom(const std::string& path) {
  Clear();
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
    if (text.size() > static_cast<size_t>(kMaxBytes)) return Error{EFBIG, "larger than 4 MiB"};
  }
  Parse(text);
  return Load::Read;
}

void IniFile::Parse(const std::string& text) {
  Clear();
  size_t current = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string raw = text.substr(start, end - start);
    start = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const std::string line = Trim(raw);
    if (const auto header = ReadHeader(line)) {
      const bool known = m_SectionIndex.contains(header->name);
      current = SectionIndex(header->name);
      if (!known) {
        m_Sections[current].header = raw;
      } else if (!header->comment.empty()) {
        // A section named twice goes on where it was; a comment on the
        // second header stays, as a line of its own.
        Append(m_Sections[current], {{}, {}, header->comment});
      }
      continue;
    }
    Line entry;
    const auto equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string::npos || equals == 0) {
      entry.raw = std::move(raw);
    } else {
      entry.key = Trim(line.substr(0, equals));
      entry.value = Unquote(Trim(line.substr(equals + 1)));
    }
    Append(m_Sections[current], std::move(entry));
  }
}

void IniFile::Append(Section& section, Line line) {
  if (!line.key.empty()) section.positions[line.key].push_back(section.lines.size());
  section.lines.push_back(std::move(line));
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  const auto found = m_SectionIndex.find(name);
  return found == m_SectionIndex.end() ? nullptr : &m_Sections[found->second];
}

size_t IniFile::SectionIndex(const std::string& name) {
  const auto [found, added] = m_SectionIndex.try_emplace(name, m_Sections.size());
  if (added) m_Sections.push_back({name, {}, {}, {}});
  return found->second;
}

std::optional<std::string> IniFile::Value(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  const auto found = s->positions.find(key);
  if (found == s->positions.end()) return std::nullopt;
  return s->lines[found->second.back()].value;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  Section& s = m_Sections[SectionIndex(section)];
  auto& at = s.positions[key];
  if (at.empty()) {
    at.push_back(s.lines.size());
    s.lines.push_back({key, value, {}});
    return;
  }
  s.lines[at.front()].value = value;
  for (size_t i = 1; i < at.size(); ++i) s.lines[at[i]].removed = true;
  at.resize(1);
}

void IniFile::RemoveKeys(const std::string& section, const std::function<bool(const std::string&)>& which) {
  const auto found = m_SectionIndex.find(section);
  if (found == m_SectionIndex.end()) return;
  Section& s = m_Sections[found->second];
  std::erase_if(s.positions, [&](const auto& entry) {
    if (!which(entry.first)) return false;
    for (size_t at : entry.second) s.lines[at].removed = true;
    return true;
  });
}

std::string IniFile::Text() const {
  std::string out;
  for (const auto& s : m_Sections) {
    if (!s.name.empty()) {
      if (out.size() >= 2 && !out.ends_with("\n\n")) out += '\n';
      out += s.header.empty() ? "[" + s.name + "]" : s.header;
      out += '\n';
    }
    for (const auto& line : s.lines) {
      if (line.removed) continue;
      if (line.key.empty()) {
        out += line.raw;
      } else {
        out += line.key;
        out += '=';
        out += QuoteIfNeeded(line.value);
      }
      out += '\n';
    }
  }
  return out;
}

Status IniFile::WriteTo(const std::string& path) const {
  const std::string temporary = path + ".new";
  FdOwner fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  auto fail = [&](const char* what) {
    const Error failure = Error::FromErrno(what);
    ::unlink(temporary.c_str());
    return failure;
  };
  if (!fd.Valid()) return Error::FromErrno("cannot create " + temporary);
  if (::fchmod(fd.Get(), 0600) != 0) return fail("chmod");
  const std::string text = Text();
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd.Get(), text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("write");
    written += static_cast<size_t>(n);
  }
  if (::fdatasync(fd.Get()) != 0) return fail("fdatasync");
  if (::close(fd.Release()) != 0) return fail("close");
  if (::rename(temporary.c_str(), path.c_str()) != 0) return fail("rename");
  return {};
}

}  // namespace olvek
