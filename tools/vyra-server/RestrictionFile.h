// Keeps the restrictions list in a file so that it survives a restart. One
// record a line, fields split by tabs:
//   kind  end  ip1.ip2.ip3.ip4  id(hex)  callsign  reason  by
// with tab, line break and backslash in the texts written as \t, \n, \r and
// \\. Lines starting with '#' and empty lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "core/Result.h"
#include "protocol/RestrictedUserInfo.h"

namespace olvek::server {

class RestrictionFile {
 public:
  explicit RestrictionFile(std::string path) : m_Path(std::move(path)) {}

  // A missing file is an empty list; one that exists but does not read (no
  // access, not a regular file, a line that does not parse) is a failure.
  // Never waits: a FIFO in its place is refused at once.
  Result<std::vector<RestrictedUserInfo>> Load() const;
  // Replaces the file atomically with a private (0600) temporary file in the
  // same folder, flushed to disk, then renamed over it.
  Status Save(const std::vector<RestrictedUserInfo>& records) const;

  static std::string Format(const std::vector<RestrictedUserInfo>& records);
  // Failed with the number of the first line that does not parse.
  static Result<std::vector<RestrictedUserInfo>> Parse(const std::string& text);

  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

}  // namespace olvek::server
