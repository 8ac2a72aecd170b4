#include "protocol/RestrictedUserInfo.h"

#include <ctime>

#include "core/Trace.h"

namespace olvek {

std::string RestrictedUserInfo::KindText() const {
  switch (restriction) {
    case kNotRestricted: return "Not Restricted";
    case kMuted: return "Muted";
    case kKicked: return "Kicked";
    case kBanned: return "Banned";
    default: return "??????????";
  }
}

std::string RestrictedUserInfo::ExpiryText() const {
  if (restriction != kMuted && restriction != kKicked) return {};
  const auto when = static_cast<std::time_t>(end);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
  return n == 0 ? std::string() : std::string(buffer, n);
}

std::string RestrictedUserInfo::AddressText() const {
  return StrFormat("%d.%d.%d.%d", ip1, ip2, ip3, ip4);
}

std::string RestrictedUserInfo::IdText() const { return StrFormat("%08x", id); }

bool RestrictedUserInfo::Read(ByteSource& in, int& error) {
  int32_t end32 = 0;
  if (!ReceiveU32(in, id, error) || !ReceiveI32(in, ip1, error) ||
      !ReceiveI32(in, ip2, error) || !ReceiveI32(in, ip3, error) ||
      !ReceiveI32(in, ip4, error) || !ReceiveI32(in, restriction, error) ||
      !ReceiveI32(in, end32, error))
    return false;
  end = end32;
  return ReceiveString(in, callsign, error) && ReceiveString(in, reason, error) &&
         ReceiveString(in, restrictedBy, error);
}

bool RestrictedUserInfo::Write(ByteSink& out) const {
  return SendU32(out, id) && SendI32(out, ip1) && SendI32(out, ip2) &&
         SendI32(out, ip3) && SendI32(out, ip4) && SendI32(out, restriction) &&
         SendU32(out, static_cast<uint32_t>(end & 0xFFFFFFFF)) && SendString(out, callsign) &&
         SendString(out, reason) && SendString(out, restrictedBy);
}

}  // namespace olvek
