#include "protocol/RestrictedUserInfo.h"

#include <ctime>

#include "protocol/Trace.h"

namespace olvek {

std::string CRestrictedUserInfo::KindText() const {
  switch (Restriction) {
    case kNotRestricted: return "Not Restricted";
    case kMuted: return "Muted";
    case kKicked: return "Kicked";
    case kBanned: return "Banned";
    default: return "??????????";
  }
}

std::string CRestrictedUserInfo::ExpiryText() const {
  if (Restriction != kMuted && Restriction != kKicked) return {};
  const auto when = static_cast<std::time_t>(End);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
  return n == 0 ? std::string() : std::string(buffer, n);
}

std::string CRestrictedUserInfo::AddressText() const {
  return StrFormat("%d.%d.%d.%d", IP1, IP2, IP3, IP4);
}

std::string CRestrictedUserInfo::IdText() const { return StrFormat("%08x", ID); }

bool CRestrictedUserInfo::Read(int sock, const StopFlag& stop, int& error) {
  int32_t end32 = 0;
  if (!ReceiveU32(sock, stop, ID, error) || !ReceiveI32(sock, stop, IP1, error) ||
      !ReceiveI32(sock, stop, IP2, error) || !ReceiveI32(sock, stop, IP3, error) ||
      !ReceiveI32(sock, stop, IP4, error) || !ReceiveI32(sock, stop, Restriction, error) ||
      !ReceiveI32(sock, stop, end32, error))
    return false;
  End = end32;
  return ReceiveString(sock, stop, CALL, error) && ReceiveString(sock, stop, WHY, error) &&
         ReceiveString(sock, stop, BY, error);
}

bool CRestrictedUserInfo::Write(int sock, const StopFlag& stop) const {
  return SendU32(sock, stop, ID) && SendI32(sock, stop, IP1) && SendI32(sock, stop, IP2) &&
         SendI32(sock, stop, IP3) && SendI32(sock, stop, IP4) && SendI32(sock, stop, Restriction) &&
         SendU32(sock, stop, static_cast<uint32_t>(End & 0xFFFFFFFF)) && SendString(sock, stop, CALL) &&
         SendString(sock, stop, WHY) && SendString(sock, stop, BY);
}

}  // namespace olvek
