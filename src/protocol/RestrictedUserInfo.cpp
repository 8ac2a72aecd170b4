#include "protocol/RestrictedUserInfo.h"

#include <ctime>

#include "core/Trace.h"

namespace olvek {

std::string RestrictedUserInfo::KindText() const {
  switch (Restriction) {
    case kNotRestricted: return "Not Restricted";
    case kMuted: return "Muted";
    case kKicked: return "Kicked";
    case kBanned: return "Banned";
    default: return "??????????";
  }
}

std::string RestrictedUserInfo::ExpiryText() const {
  if (Restriction != kMuted && Restriction != kKicked) return {};
  const auto when = static_cast<std::time_t>(End);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
  return n == 0 ? std::string() : std::string(buffer, n);
}

std::string RestrictedUserInfo::AddressText() const {
  return StrFormat("%d.%d.%d.%d", IP1, IP2, IP3, IP4);
}

std::string RestrictedUserInfo::IdText() const { return StrFormat("%08x", ID); }

bool RestrictedUserInfo::Read(ByteSource& in, int& error) {
  int32_t end32 = 0;
  if (!ReceiveU32(in, ID, error) || !ReceiveI32(in, IP1, error) ||
      !ReceiveI32(in, IP2, error) || !ReceiveI32(in, IP3, error) ||
      !ReceiveI32(in, IP4, error) || !ReceiveI32(in, Restriction, error) ||
      !ReceiveI32(in, end32, error))
    return false;
  End = end32;
  return ReceiveString(in, CALL, error) && ReceiveString(in, WHY, error) &&
         ReceiveString(in, BY, error);
}

bool RestrictedUserInfo::Write(ByteSink& out) const {
  return SendU32(out, ID) && SendI32(out, IP1) && SendI32(out, IP2) &&
         SendI32(out, IP3) && SendI32(out, IP4) && SendI32(out, Restriction) &&
         SendU32(out, static_cast<uint32_t>(End & 0xFFFFFFFF)) && SendString(out, CALL) &&
         SendString(out, WHY) && SendString(out, BY);
}

}  // namespace olvek
