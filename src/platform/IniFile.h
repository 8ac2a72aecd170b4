// A sectioned key-value file as people write it by hand: a value is the
// rest of its line after the first '=', taken literally (surrounding blanks
// trimmed), so ';', '#', '\' and ',' inside values mean nothing special.
// Lines it does not understand, and comments, are kept as they are. A value
// is one line: the writer writes each CR or LF in it as a blank.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Result.h"

namespace olvek {

class IniFile {
 public:
  IniFile();

  enum class Load { Read, Missing };
  // Failed when the file exists but cannot be read.
  Result<Load> ReadFrom(const std::string& path);
  void Parse(const std::string& text);

  // Of a key given more than once, the last one counts.
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  // Replaces the first of the key and drops the later ones, which would
  // shadow it; a new key goes at the end of its section.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  void RemoveKeys(const std::string& section, const std::function<bool(const std::string& key)>& which);

  std::string Text() const;
  // Replaces the file atomically: a private temporary file (mode 0600),
  // flushed to disk, then renamed over the old one.
  Status WriteTo(const std::string& path) const;

 private:
  struct Line {
    std::string key;  // empty: `raw` is kept as it is (a comment, a blank, garbage)
    std::string value;
    std::string raw;
    // A removed line stays in place, so that the positions of the others hold.
    bool removed = false;
  };
  struct Section {
    std::string name;    // empty: the lines before the first section
    std::string header;  // as it was typed, a comment after it included
    std::vector<Line> lines;
    // Where each key is in `lines`, in file order; removed lines are not
    // here, and no key has an empty list.
    std::unordered_map<std::string, std::vector<size_t>> positions;
  };
  void Clear();
  const Section* FindSection(const std::string& name) const;
  // Made at the end of the file when there is none.
  size_t SectionIndex(const std::string& name);
  static void Append(Section& section, Line line);

  std::vector<Section> m_Sections;  // the lines before the first section come first
  std::unordered_map<std::string, size_t> m_SectionIndex;
};

// A value as written on its line: line breaks become blanks, and it is put
// in double quotes when it would not read back the same otherwise (blanks
// at either end, enclosing quotes of its own). Nothing is escaped.
std::string QuoteIfNeeded(const std::string& value);
// The value of a line: quotes around the whole of it are taken off (as the
// earlier writer of these files put them), anything else stays literal, a
// backslash included.
std::string Unquote(const std::string& text);

}  // namespace olvek
