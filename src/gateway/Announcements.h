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

// The result of the last DTMF command or error, which the announcement a
// second after the last digit tells on the air. It stays until the next
// command or error.
struct AnnounceCode {
  enum class Kind { Nothing, Preset, Connect, Disconnect, Error };
  bool operator==(const AnnounceCode&) const = default;
  static AnnounceCode Of(Kind kind) { return {kind, 0}; }
  static AnnounceCode Preset(int preset) { return {Kind::Preset, preset}; }

  Kind kind = Kind::Nothing;
  int preset = 0;  // 0 to 9, with Kind::Preset
};

// The slot a result announces: the preset's, Connect, Disconnect, or
// Disable for an error; none for nothing.
std::optional<size_t> SlotFor(AnnounceCode code);
// The slot of preset n (0 to 9).
size_t PresetSlot(int preset);

// The timed announcement due at this idle tick: among the entries whose
// tick count is above 0 and divides `idleTicks`, the one with the largest
// tick count (the earlier on a tie).
std::optional<size_t> DueAnnouncement(const std::vector<Announcement>& announcements, int idleTicks);

// "%d : %s" with the preset's number and name, as the preset lists show it.
std::string PresetListText(size_t index, const PresetServer& preset);

}  // namespace olvek
