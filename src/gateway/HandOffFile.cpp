#include "gateway/HandOffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/FdOwner.h"

namespace olvek {
namespace {

// A line buffer of 500 bytes, as the programs that write the file expect.
constexpr size_t kLineLimit = 499;
// Enough for three full lines with their breaks, written with CR LF.
constexpr size_t kReadLimit = 2 * 3 * (kLineLimit + 1);

std::string Trimmed(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n\v\f";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Leading blanks, a sign and digits; whatever does not read is 0.
int Decimal(const std::string& text) {
  errno = 0;
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int>(value);
}

}  // namespace

std::string HandOffFilePath(const std::string& settingsPath) {
  return (std::filesystem::path(settingsPath).parent_path() / "olvek.txt").string();
}

HandOffFile TakeHandOffFile(const std::string& path) {
  HandOffFile result;
  std::string text;
  {
    // Not blocking: a FIFO opens at once, and is then refused as what it is.
    const FdOwner file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file.Valid()) {
      if (errno == ENOENT) return result;
      result.found = true;
      result.refusal = errno == ELOOP ? "is a symbolic link" : std::string("cannot be opened: ") + std::strerror(errno);
      return result;
    }
    result.found = true;
    struct stat what {};
    if (::fstat(file.Get(), &what) != 0 || !S_ISREG(what.st_mode)) {
      result.refusal = "is not a regular file";
      return result;
    }
    text.resize(kReadLimit);
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(file.Get(), text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  // A file written on another system ends its lines with CR LF.
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];

  std::string lines[3];
  size_t at = 0;
  while (result.lines < 3 && at < plain.size()) {
    // The break counts against the limit: a line of 499 characters leaves
    // its break to be read as an empty next line.
    const size_t take = std::min(plain.size() - at, kLineLimit);
    const size_t brk = plain.find('\n', at);
    if (brk != std::string::npos && brk < at + take) {
      lines[result.lines++] = plain.substr(at, brk - at);
      at = brk + 1;
    } else {
      lines[result.lines++] = plain.substr(at, take);
      at += take;
    }
  }
  // unlink, which never removes a directory that took the file's place meanwhile.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) result.removal = Status::Failed(std::strerror(errno), errno);
  if (result.lines == 3) result.target = HandOffTarget{Trimmed(lines[0]), Trimmed(lines[1]), Decimal(lines[2])};
  return result;
}

}  // namespace olvek
