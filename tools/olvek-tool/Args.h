// A small command-line reader for olvek-tool's commands: positionals plus
// "--name VALUE" options, with integer range checks.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace olvek::tool {

class Args {
 public:
  // `valued` lists the options that take a value, `flags` those that stand
  // alone. False (with a message on `err`) for an unknown option or one
  // missing its value.
  bool Parse(const std::vector<std::string>& args, const std::set<std::string>& valued, std::ostream& err,
             const std::set<std::string>& flags = {});

  const std::vector<std::string>& Positionals() const { return m_Positionals; }
  std::optional<std::string> Value(const std::string& name) const;
  // The option's integer value, `fallback` when absent; false (with a
  // message) when it is not a whole number within [low, high].
  bool Int(const std::string& name, int fallback, int low, int high, int& out, std::ostream& err) const;
  // The same for a decimal number.
  bool Number(const std::string& name, double fallback, double low, double high, double& out, std::ostream& err) const;
  bool Has(const std::string& flag) const { return m_Flags.count(flag) > 0; }

 private:
  std::vector<std::string> m_Positionals;
  std::map<std::string, std::string> m_Options;
  std::set<std::string> m_Flags;
};

}  // namespace olvek::tool
