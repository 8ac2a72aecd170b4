// The server's list of restrictions and the rules for when one applies: a
// record with a callsign names that station alone (case-insensitive),
// wherever it connects from; only a record without a callsign names an
// address, and then every station from it (0.0.0.0 names none). A mute or
// kick holds until its end passes; a ban holds until it is removed.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "protocol/RestrictedUserInfo.h"

namespace olvek::server {

class Restrictions {
 public:
  // Tells one record's station from another's: its callsign in capitals,
  // or for a record without one, its address.
  using Key = std::pair<std::string, uint32_t>;

  Restrictions() = default;
  explicit Restrictions(std::vector<RestrictedUserInfo> records) : m_Records(std::move(records)) {}

  // Replaces the record of the same station.
  void Add(const RestrictedUserInfo& record);
  // False when no record names the same station.
  bool Remove(const RestrictedUserInfo& record);
  // Drops the mutes and kicks whose end has passed; true when any went.
  bool DropExpired(int64_t nowSeconds);

  // `address` is the station's IPv4 address, most significant octet first.
  // The records of `exempt` never apply.
  bool Refuses(const std::string& callsign, uint32_t address, int64_t nowSeconds,
               const std::set<Key>& exempt = {}) const;
  bool Mutes(const std::string& callsign, uint32_t address, int64_t nowSeconds,
             const std::set<Key>& exempt = {}) const;
  static bool Matches(const RestrictedUserInfo& record, const std::string& callsign, uint32_t address);
  static bool InForce(const RestrictedUserInfo& record, int64_t nowSeconds);
  static Key KeyOf(const RestrictedUserInfo& record);
  static std::string Capitals(const std::string& callsign);

  const std::vector<RestrictedUserInfo>& Records() const { return m_Records; }

 private:
  bool Applies(int32_t kind, const std::string& callsign, uint32_t address, int64_t nowSeconds,
               const std::set<Key>& exempt) const;

  std::vector<RestrictedUserInfo> m_Records;
};

}  // namespace olvek::server
