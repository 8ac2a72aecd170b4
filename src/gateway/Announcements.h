// Which announcement plays when: the fixed slots by DTMF result, and the
// timed announcements by idle tick.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gateway/Settings.h"

namespace olvek {

// The fixed slots, in their stored order.
enum FixedSlot : size_t {
  kSlotHelp = 0,
  kSlotDisconnect = 1,
  kSlotDisable = 2,
  kSlotPreset1 = 3,  // to kSlotPreset1 + 8 for preset 9
  kSlotPreset0 = 12,
  kSlotConnect = 13,
  kSlotError = 14,
};

// Result codes of DTMF commands and errors, read to choose an announcement.
inline constexpr int kAnnounceConnect = 77;
inline constexpr int kAnnounceDisconnect = 78;
inline constexpr int kAnnounceError = 81;
inline constexpr int kAnnounceNothing = 999;

// The slot a result code announces: 0 to 9 the presets, 77 Connect, 78
// Disconnect, 81 Disable; none for any other.
std::optional<size_t> SlotForAnnounceCode(int code);
// The slot of preset n (0 to 9).
size_t PresetSlot(int preset);

// The timed announcement due at this idle tick: among the entries whose
// tick count is above 0 and divides `idleTicks`, the one with the largest
// tick count (the earlier on a tie).
std::optional<size_t> DueAnnouncement(const std::vector<Announcement>& announcements, int idleTicks);

// "%d : %s" with the preset's number and name, as the preset lists show it.
std::string PresetListText(size_t index, const PresetServer& preset);

}  // namespace olvek
