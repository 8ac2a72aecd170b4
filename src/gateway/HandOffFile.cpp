#include "gateway/HandOffFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <cstdint>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    result.found = true;
    text.resize(kReadLimit);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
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
  std::error_code removed;
  std::filesystem::remove(path, removed);
  if (removed) result.removeError = removed.message();
  if (result.lines == 3) result.target = HandOffTarget{Trimmed(lines[0]), Trimmed(lines[1]), Decimal(lines[2])};
  return result;
}

}  // namespace olvek
