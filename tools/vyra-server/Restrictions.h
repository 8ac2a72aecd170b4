// The server's list of restrictions and the rules for when one applies: a
// record matches a station by callsign (case-insensitive) and, when its
// address is not 0.0.0.0, by that address too. A mute or kick holds until
// its end passes; a ban holds until it is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/RestrictedUserInfo.h"

namespace olvek::server {

class Restrictions {
 public:
  Restrictions() = default;
  explicit Restrictions(std::vector<RestrictedUserInfo> records) : m_Records(std::move(records)) {}

  // Replaces the record of the same callsign.
  void Add(const RestrictedUserInfo& record);
  // False when no record has that callsign.
  bool Remove(const std::string& callsign);
  // Drops the mutes and kicks whose end has passed; true when any went.
  bool DropExpired(int64_t nowSeconds);

  // `address` is the station's IPv4 address, most significant octet first.
  bool Refuses(const std::string& callsign, uint32_t address, int64_t nowSeconds) const;
  bool Mutes(const std::string& callsign, uint32_t address, int64_t nowSeconds) const;
  static bool Matches(const RestrictedUserInfo& record, const std::string& callsign, uint32_t address);
  static bool InForce(const RestrictedUserInfo& record, int64_t nowSeconds);

  const std::vector<RestrictedUserInfo>& Records() const { return m_Records; }

 private:
  bool Applies(int32_t kind, const std::string& callsign, uint32_t address, int64_t nowSeconds) const;

  std::vector<RestrictedUserInfo> m_Records;
};

}  // namespace olvek::server
