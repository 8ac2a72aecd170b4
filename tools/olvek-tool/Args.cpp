#include "olvek-tool/Args.h"

#include <charconv>

namespace olvek::tool {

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

bool Args::Int(const std::string& name, int fallback, int low, int high, int& out, std::ostream& err) const {
  const auto text = Value(name);
  if (!text) {
    out = fallback;
    return true;
  }
  int value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || value < low || value > high) {
    err << name << " must be a whole number from " << low << " to " << high << "\n";
    return false;
  }
  out = value;
  return true;
}

bool Args::Number(const std::string& name, double fallback, double low, double high, double& out,
                  std::ostream& err) const {
  const auto text = Value(name);
  if (!text) {
    out = fallback;
    return true;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size() || !(value >= low && value <= high)) {
    err << name << " must be a number from " << low << " to " << high << "\n";
    return false;
  }
  out = value;
  return true;
}

}  // namespace olvek::tool
