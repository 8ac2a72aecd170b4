// A sectioned key-value file as people write it by hand: a value is the
// rest of its line after the first '=', taken literally (surrounding blanks
// trimmed), so ';', '#', '\' and ',' inside values mean nothing special.
// The file is kept as it was read, byte for byte: comments, blank lines,
// lines it does not understand, the spacing, the line ends and a last line
// without one. Only the lines whose value is set or that are removed
// change. A value is one line: the writer writes each CR or LF in it as a
// blank.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Result.h"

namespace olvek {

class IniFile {
 public:
  enum class Load { Read, Missing };
  // Failed when the file exists but cannot be read.
  Result<Load> ReadFrom(const std::string& path);
  void Parse(const std::string& text);

  // Of a key given more than once, the last one counts.
  std::optional<std::string> Value(const std::string& section, const std::string& key) const;
  // The line that counts gets the value, with what stands before the value
  // kept; the earlier lines of the key, which it shadows, stay as they are.
  // A new key goes after the last key of its section, a new section at the
  // end of the file. False when the file's text stays the same.
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  // Every line of the key; false when there was none.
  bool Remove(const std::string& section, const std::string& key);

  std::string Text() const;
  // Replaces the file atomically, readable by its owner only.
  Status WriteTo(const std::string& path) const;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  struct Line {
    std::string text;  // as in the file, without its '\n' (a '\r' before it kept)
    std::string key;   // empty: no setting (a header, a comment, a blank, garbage)
    std::string value;
    size_t valueAt = 0;  // where the value starts in `text`
    bool removed = false;
    std::vector<size_t> added;  // lines made since reading that follow this one
  };
  struct Section {
    // Where each key is, in file order; removed lines are not here.
    std::unordered_map<std::string, std::vector<size_t>> keys;
    // The line after which a new key goes: the last key of the section's
    // last block, or its header; none for the lines before any header.
    size_t anchor = kNone;
  };
  size_t AddLine(std::string text, std::string key = {}, std::string value = {}, size_t valueAt = 0);
  Section& SectionFor(const std::string& name);
  void Emit(size_t line, std::string& out, size_t& last) const;

  // The lines as read come first; lines added later follow, each listed
  // in `added` of the line it comes after (or in m_Top, m_Tail).
  std::vector<Line> m_Lines;
  size_t m_LinesRead = 0;
  std::vector<size_t> m_Top;   // new keys of a file's headerless start that has no key
  std::vector<size_t> m_Tail;  // the headers of new sections
  std::unordered_map<std::string, Section> m_Sections;
  bool m_CrLf = false;        // the file's lines end in CR LF
  size_t m_Unended = kNone;   // the last line read, when it had no line end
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
