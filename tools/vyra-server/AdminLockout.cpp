/*
 * Counts wrong admin attempts per 32-bit address within a sliding window of kWindowMs and locks
 * the address once kWrongAllowed of them fall inside it. Times are 32-bit millisecond stamps
 * compared by unsigned subtraction, so the age check still works when the clock wraps. Wrong
 * records an attempt and tells the caller when it starts a lock, LockedOut only checks, and Forget
 * prunes entries with no recent attempt and no lock.
 */
#include "vyra-server/AdminLockout.h"

#include <iterator>

namespace olvek::server {

// Changes nothing: an address never seen is not locked, and old entries are left for Forget.
bool AdminLockout::LockedOut(uint32_t address, uint32_t nowMs) const {
  const auto it = m_Tallies.find(address);
  return it != m_Tallies.end() && Locked(it->second, nowMs);
}

// Attempts are pushed with the current time, so the oldest is at the front. Popping stops at the
// first attempt younger than the window, and a lock Locked no longer reports is cleared.
void AdminLockout::DropOld(Tally& tally, uint32_t nowMs) {
  while (!tally.wrongAt.empty() && nowMs - tally.wrongAt.front() >= kWindowMs) tally.wrongAt.pop_front();
  if (tally.lockedAt && !Locked(tally, nowMs)) tally.lockedAt.reset();
}

// operator[] creates a tally for a new address. Attempts made while locked are not counted and
// return false, so true comes only once per lock. With kWrongAllowed at 3, the third wrong attempt
// inside the window returns true, clears the list and starts the lock.
bool AdminLockout::Wrong(uint32_t address, uint32_t nowMs) {
  Tally& tally = m_Tallies[address];
  DropOld(tally, nowMs);
  if (Locked(tally, nowMs)) return false;
  tally.wrongAt.push_back(nowMs);
  if (tally.wrongAt.size() < kWrongAllowed) return false;
  tally.wrongAt.clear();
  tally.lockedAt = nowMs;
  return true;
}

void AdminLockout::Forget(uint32_t nowMs) {
  for (auto it = m_Tallies.begin(); it != m_Tallies.end();) {
    DropOld(it->second, nowMs);
    // erase returns the next iterator, so the loop stays valid while it removes entries.
    it = it->second.wrongAt.empty() && !it->second.lockedAt ? m_Tallies.erase(it) : std::next(it);
  }
}

}  // namespace olvek::server
