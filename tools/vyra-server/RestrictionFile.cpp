/*
 * Stores the restriction list as tab-separated text lines. Format and Parse turn records into text
 * and back, escaping backslash, tab and line breaks so that no field can split a line. Load and
 * Save move that text to and from the file with POSIX calls. Load accepts only a regular file.
 * Save writes a temporary file beside the target, syncs it and renames it over the target, and
 * unlinks the temporary on any failure once it exists.
 */
#include "vyra-server/RestrictionFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <sstream>

#include "core/FdOwner.h"

namespace olvek::server {

namespace {

// Doubling the backslash keeps the mapping reversible: a name that holds a backslash followed by n
// is written with two backslashes and an n, and reads back unchanged.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Fails on a trailing backslash or on a backslash before anything but a backslash, t, n or r, and
// that makes the whole line unreadable.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

template <typename T>
bool Number(const std::string& text, T& out, int base = 10) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out, base);
  return ec == std::errc() && ptr == end && !text.empty();
}

// Keeps empty fields: "a\t\tb" gives three parts, and a line without the separator gives one, so
// the field counts stay exact.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(line.substr(start, at - start));
  parts.push_back(line.substr(start));
  return parts;
}

// Needs exactly seven fields and exactly four dotted octets, with the id read in base 16. On
// failure the record may be partly filled, and the caller discards it.
bool ParseRecord(const std::string& line, RestrictedUserInfo& record) {
  const auto fields = Split(line, '\t');
  if (fields.size() != 7) return false;
  const auto octets = Split(fields[2], '.');
  return octets.size() == 4 && Number(fields[0], record.restriction) && Number(fields[1], record.end) &&
         Number(octets[0], record.ip1) && Number(octets[1], record.ip2) && Number(octets[2], record.ip3) &&
         Number(octets[3], record.ip4) && Number(fields[3], record.id, 16) && Unescape(fields[4], record.callsign) &&
         Unescape(fields[5], record.reason) && Unescape(fields[6], record.restrictedBy);
}

}  // namespace

std::string RestrictionFile::Format(const std::vector<RestrictedUserInfo>& records) {
  std::ostringstream out;
  out << "# vyra-server restrictions: kind end address id callsign reason by\n";
  for (const auto& r : records) {
    out << r.restriction << '\t' << r.end << '\t' << r.ip1 << '.' << r.ip2 << '.' << r.ip3 << '.' << r.ip4 << '\t'
        << r.IdText() << '\t' << Escape(r.callsign) << '\t' << Escape(r.reason) << '\t' << Escape(r.restrictedBy)
        << '\n';
  }
  return out.str();
}

Result<std::vector<RestrictedUserInfo>> RestrictionFile::Parse(const std::string& text) {
  std::vector<RestrictedUserInfo> records;
  std::istringstream in(text);
  std::string line;
  // number counts every line, comments and blanks included, so a reported number is the line's
  // position in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    RestrictedUserInfo record;
    // The first bad line rejects the whole file; no partial list is returned.
    if (!ParseRecord(line, record)) return Error{0, "line " + std::to_string(number) + " does not read"};
    records.push_back(std::move(record));
  }
  return records;
}

Result<std::vector<RestrictedUserInfo>> RestrictionFile::Load() const {
  // Without blocking: a FIFO or a device in its place must not hang the
  // start; only a regular file gets past the check below.
  FdOwner fd(::open(m_Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    // Only a missing file counts as an empty list; any other open failure is reported with its
    // errno.
    if (errno == ENOENT) return std::vector<RestrictedUserInfo>{};
    return Error::FromErrno(m_Path);
  }
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return Error::FromErrno(m_Path);
  if (!S_ISREG(info.st_mode)) return Error{0, m_Path + ": not a regular file"};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
    if (got < 0) {
      // A read interrupted by a signal is retried, not treated as an error.
      if (errno == EINTR) continue;
      return Error::FromErrno(m_Path);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  auto parsed = Parse(text);
  if (!parsed) return Error{0, m_Path + ": " + parsed.Reason()};
  return parsed;
}

Status RestrictionFile::Save(const std::vector<RestrictedUserInfo>& records) const {
  // mkostemp replaces the six X characters in place, so temporary then holds the real name that
  // fail and rename use.
  std::string temporary = m_Path + ".XXXXXX";
  FdOwner fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.Get() < 0) return Error::FromErrno("cannot create a file beside " + m_Path);
  auto fail = [&](const std::string& what) {
    const Error failure = Error::FromErrno(what + " " + temporary);
    ::unlink(temporary.c_str());
    return Status(failure);
  };
  // The mode is fixed at 0600 before any record is written into the file.
  if (::fchmod(fd.Get(), 0600) != 0) return fail("chmod");
  const std::string text = Format(records);
  // A short write only advances done, and the loop continues until every byte is out.
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = ::write(fd.Get(), text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail("write");
    done += static_cast<size_t>(wrote);
  }
  // Flushed before the rename, so that after a crash the path holds either the old list or the
  // complete new one.
  if (::fdatasync(fd.Get()) != 0) return fail("fdatasync");
  if (::rename(temporary.c_str(), m_Path.c_str()) != 0) return fail("rename");
  return {};
}

}  // namespace olvek::server
