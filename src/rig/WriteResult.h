// What a write to keying hardware came to: done, or the reason it was not,
// in the words of whoever refused it (QSerialPort, the kernel, Hamlib).
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace olvek {

class [[nodiscard]] WriteResult {
 public:
  static WriteResult Done() { return WriteResult(); }
  static WriteResult Failed(std::string reason) {
    WriteResult result;
    result.m_Failed = true;
    result.m_Reason = reason.empty() ? "unknown error" : std::move(reason);
    return result;
  }
  // Done when `ok`, otherwise failed with the text of errno.
  static WriteResult FromErrno(bool ok) { return ok ? Done() : Failed(std::strerror(errno)); }

  bool Ok() const { return !m_Failed; }
  const std::string& Reason() const { return m_Reason; }

 private:
  WriteResult() = default;
  bool m_Failed = false;
  std::string m_Reason;
};

}  // namespace olvek
