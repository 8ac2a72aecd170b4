// The log lines of keying writes that fail and of the retries after them,
// the same for every keying method.
#pragma once

#include <string>

namespace olvek::keying_log {

// How long a failed keying write waits before it is tried again.
inline constexpr int kRetryMs = 500;

// What a failed keying write shows on the faces while it lasts.
inline std::string Fault(bool keyed, const std::string& device, const std::string& reason) {
  return std::string("cannot ") + (keyed ? "key " : "unkey ") + device + " (" + reason + ")";
}

inline std::string CannotSet(bool keyed, const std::string& device, const std::string& reason, bool retrying) {
  return "rig keying: " + Fault(keyed, device, reason) +
         (retrying ? "; trying again every " + std::to_string(kRetryMs) + " ms" : "");
}

inline std::string SetAfter(bool keyed, const std::string& device, int tries) {
  return "rig keying: " + device + (keyed ? " keyed" : " unkeyed") + " after " + std::to_string(tries) + " tries";
}

inline std::string CannotUnkeyBeforeClosing(const std::string& device, const std::string& reason) {
  return "rig keying: cannot unkey " + device + " before closing it (" + reason + ")";
}

}  // namespace olvek::keying_log
