// Slows the guessing of the administrator password: five wrong ones from
// one address within a minute shut that address out of administration for
// a minute, the right password included. Times are the server clock's
// milliseconds, which wrap like a tick counter.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

namespace olvek::server {

class AdminLockout {
 public:
  static constexpr size_t kWrongAllowed = 5;
  static constexpr uint32_t kWindowMs = 60'000;  // the wrong ones count within this
  static constexpr uint32_t kLockMs = 60'000;

  // `address`: IPv4, most significant octet first.
  bool LockedOut(uint32_t address, uint32_t nowMs) const;
  // Counts a wrong password; true when it starts a lock-out.
  bool Wrong(uint32_t address, uint32_t nowMs);
  void Right(uint32_t address) { m_Tallies.erase(address); }
  // Forgets the addresses whose wrong passwords no longer count, so that
  // many guessing addresses do not grow the server.
  void Forget(uint32_t nowMs);

 private:
  struct Tally {
    std::deque<uint32_t> wrongAt;  // within the window, oldest first
    std::optional<uint32_t> lockedAt;
  };
  static bool Locked(const Tally& tally, uint32_t nowMs) {
    return tally.lockedAt && nowMs - *tally.lockedAt < kLockMs;
  }
  static void DropOld(Tally& tally, uint32_t nowMs);

  std::unordered_map<uint32_t, Tally> m_Tallies;
};

}  // namespace olvek::server
