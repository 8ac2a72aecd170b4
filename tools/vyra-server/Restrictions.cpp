/*
 * Keeps restriction records in a vector and decides when one applies. KeyOf gives each record an
 * identity, its callsign in capitals or otherwise its address. Add, Remove and the exemptions
 * compare records by that identity. Matches and InForce test one record against a station and a
 * time, and Refuses and Mutes combine them over all records through Applies.
 */
#include "vyra-server/Restrictions.h"

#include <algorithm>

namespace olvek::server {

namespace {

// Only ASCII a to z change, so case is ignored for plain letters alone.
char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameCallsign(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Capital(x) == Capital(y); });
}

// Packs the octets most significant first: 10, 0, 0, 1 gives 0x0A000001. Any octet outside 0 to
// 255 gives 0, which Matches treats as naming no station.
uint32_t AddressOf(const RestrictedUserInfo& record) {
  auto octet = [](int32_t part) { return static_cast<uint32_t>(part) & 0xFF; };
  // An octet out of range cannot be any station's address: no match by address.
  for (int32_t part : {record.ip1, record.ip2, record.ip3, record.ip4})
    if (part < 0 || part > 255) return 0;
  return octet(record.ip1) << 24 | octet(record.ip2) << 16 | octet(record.ip3) << 8 | octet(record.ip4);
}

}  // namespace

std::string Restrictions::Capitals(const std::string& callsign) {
  std::string capitals = callsign;
  for (char& c : capitals) c = Capital(c);
  return capitals;
}

Restrictions::Key Restrictions::KeyOf(const RestrictedUserInfo& record) {
  // A callsign record's key carries 0 as its address, so records for one callsign with different
  // addresses share a key.
  if (!record.callsign.empty()) return {Capitals(record.callsign), 0};
  return {std::string(), AddressOf(record)};
}

// Keeps at most one record per key: a ban for abc overwrites an existing kick for ABC in its place
// in the list.
void Restrictions::Add(const RestrictedUserInfo& record) {
  const Key key = KeyOf(record);
  for (auto& existing : m_Records) {
    if (KeyOf(existing) == key) {
      existing = record;
      return;
    }
  }
  m_Records.push_back(record);
}

bool Restrictions::Remove(const RestrictedUserInfo& record) {
  const Key key = KeyOf(record);
  return std::erase_if(m_Records, [&](const RestrictedUserInfo& r) { return KeyOf(r) == key; }) > 0;
}

// Bans stay whatever their end holds, since InForce never lets them lapse.
bool Restrictions::DropExpired(int64_t nowSeconds) {
  return std::erase_if(m_Records, [&](const RestrictedUserInfo& r) {
           return (r.restriction == kMuted || r.restriction == kKicked) && !InForce(r, nowSeconds);
         }) > 0;
}

bool Restrictions::Matches(const RestrictedUserInfo& record, const std::string& callsign, uint32_t address) {
  if (!record.callsign.empty()) return SameCallsign(record.callsign, callsign);
  const uint32_t own = AddressOf(record);
  return own != 0 && own == address;
}

bool Restrictions::InForce(const RestrictedUserInfo& record, int64_t nowSeconds) {
  switch (record.restriction) {
    case kMuted:
    case kKicked:
      // A mute ending at 100 still holds at second 99, not at 100.
      return nowSeconds < record.end;
    case kBanned:
      return true;  // its end means nothing: a ban lasts until removed
    default:
      return false;
  }
}

bool Restrictions::Applies(int32_t kind, const std::string& callsign, uint32_t address, int64_t nowSeconds,
                           const std::set<Key>& exempt) const {
  return std::any_of(m_Records.begin(), m_Records.end(), [&](const RestrictedUserInfo& r) {
    // A record whose key is in exempt is skipped; the empty check only saves the lookup.
    return r.restriction == kind && InForce(r, nowSeconds) && Matches(r, callsign, address) &&
           (exempt.empty() || !exempt.contains(KeyOf(r)));
  });
}

bool Restrictions::Refuses(const std::string& callsign, uint32_t address, int64_t nowSeconds,
                           const std::set<Key>& exempt) const {
  return Applies(kKicked, callsign, address, nowSeconds, exempt) ||
         Applies(kBanned, callsign, address, nowSeconds, exempt);
}

bool Restrictions::Mutes(const std::string& callsign, uint32_t address, int64_t nowSeconds,
                         const std::set<Key>& exempt) const {
  return Applies(kMuted, callsign, address, nowSeconds, exempt);
}

}  // namespace olvek::server
