// Where the gateway is found on D-Bus, for the gateway and its clients.
#pragma once

namespace olvek {

inline constexpr const char* kBusService = "org.olvek.Gateway";
inline constexpr const char* kBusPath = "/Gateway";
inline constexpr const char* kBusInterface = "org.olvek.Gateway";

}  // namespace olvek
