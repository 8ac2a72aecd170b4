// The program's version, from the build's project version (2.50 is 250 on
// the wire).
#pragma once

namespace olvek {

inline constexpr int kVersionMajor = OLVEK_VERSION_MAJOR;
inline constexpr int kVersionMinor = OLVEK_VERSION_MINOR;
inline constexpr int kGatewayVersion = kVersionMajor * 100 + kVersionMinor;
inline constexpr const char* kVersionText = OLVEK_VERSION_TEXT;

}  // namespace olvek
