// One restriction (mute, kick, ban) that a server applies to a station.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/Fields.h"
#include "protocol/Transport.h"

namespace olvek {

enum RestrictionKind : int32_t {
  kNotRestricted = 0,
  kMuted = 1,
  kKicked = 2,
  kBanned = 3,
};

class RestrictedUserInfo {
 public:
  const char* ClassName() const { return "CRestrictedUserInfo"; }

  std::string KindText() const;
  // The end of a mute or kick in local time ("%c"); empty for other kinds or
  // when the time cannot be shown.
  std::string ExpiryText() const;
  std::string AddressText() const;
  std::string IdText() const;

  // Wire form: 28 bytes of fixed fields, then three texts. end travels as its
  // low 32 bits and is sign-extended on reading.
  Status Read(ByteSource& in);
  Status Write(ByteSink& out) const;
  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& s) {
    return io.U32(s.id) && io.I32(s.ip1) && io.I32(s.ip2) && io.I32(s.ip3) && io.I32(s.ip4) &&
           io.I32(s.restriction) && io.Low32(s.end) && io.Text(s.callsign) && io.Text(s.reason) &&
           io.Text(s.restrictedBy);
  }

  bool operator==(const RestrictedUserInfo&) const = default;

  uint32_t id = 0;
  int32_t ip1 = 0;
  int32_t ip2 = 0;
  int32_t ip3 = 0;
  int32_t ip4 = 0;
  int32_t restriction = kNotRestricted;
  int64_t end = 0;
  std::string callsign;
  std::string reason;
  std::string restrictedBy;
};

}  // namespace olvek
