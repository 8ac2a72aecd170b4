/*
 * Turns a restriction record into display texts, and reads or writes it through its one Fields
 * description.
 */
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
  // end is taken as a time_t in seconds.
  if (restriction != kMuted && restriction != kKicked) return {};
  const auto when = static_cast<std::time_t>(end);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return {};
  char buffer[128];
  const size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
  // strftime returns 0 when the text does not fit in 128 bytes. That case, like a failed
  // localtime_r, gives an empty text.
  return n == 0 ? std::string() : std::string(buffer, n);
}

std::string RestrictedUserInfo::AddressText() const {
  return StrFormat("%d.%d.%d.%d", ip1, ip2, ip3, ip4);
}

// The id as eight lower-case hex digits, padded with zeros.
std::string RestrictedUserInfo::IdText() const { return StrFormat("%08x", id); }

Status RestrictedUserInfo::Read(ByteSource& in) {
  FieldReader io(in);
  return io.Outcome(Fields(io, *this));
}

Status RestrictedUserInfo::Write(ByteSink& out) const {
  FieldWriter io(out);
  return io.Outcome(Fields(io, *this));
}

}  // namespace olvek
