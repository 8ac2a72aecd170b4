/*
 * Splits a tool's arguments into flags, options that take a value and positionals. Options are
 * then read back as text, or as numbers checked against a range, with a message on the error
 * stream when they do not read.
 */
#include "olvek-tool/Args.h"

#include <charconv>

namespace olvek::tool {

// Flags are checked first, so a name in both sets acts as a flag. A lone "-" is positional. The
// next argument is always taken as the value, even when it begins with '-', and a repeated option
// keeps its last value.
bool Args::Parse(const std::vector<std::string>& args, const std::set<std::string>& valued, std::ostream& err,
                 const std::set<std::string>& flags) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (flags.count(a)) {
      m_Flags.insert(a);
    } else if (a.size() > 1 && a[0] == '-') {
      if (!valued.count(a)) {
        err << "unknown option " << a << "\n";
        return false;
      }
      if (i + 1 >= args.size()) {
        err << "option " << a << " needs a value\n";
        return false;
      }
      m_Options[a] = args[++i];
    } else {
      m_Positionals.push_back(a);
    }
  }
  return true;
}

std::optional<std::string> Args::Value(const std::string& name) const {
  auto it = m_Options.find(name);
  if (it == m_Options.end()) return std::nullopt;
  return it->second;
}

namespace {

// The option's value read whole as a T within [low, high], `fallback` when
// it is absent; false (with a message naming `kind`) otherwise.
template <typename T>
bool Ranged(const std::optional<std::string>& text, const std::string& name, T fallback, T low, T high, T& out,
            const char* kind, std::ostream& err) {
  // An absent option gets the fallback without any range check.
  if (!text) {
    out = fallback;
    return true;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be used up and the value must lie inclusively in range: "8x" stops early
  // and fails. For doubles, "nan" parses but fails both comparisons, so it is refused too.
  if (ec != std::errc() || end != text->data() + text->size() || !(value >= low && value <= high)) {
    err << name << " must be " << kind << " from " << low << " to " << high << "\n";
    return false;
  }
  out = value;
  return true;
}

}  // namespace

bool Args::Int(const std::string& name, int fallback, int low, int high, int& out, std::ostream& err) const {
  return Ranged(Value(name), name, fallback, low, high, out, "a whole number", err);
}

bool Args::Number(const std::string& name, double fallback, double low, double high, double& out,
                  std::ostream& err) const {
  return Ranged(Value(name), name, fallback, low, high, out, "a number", err);
}

}  // namespace olvek::tool
