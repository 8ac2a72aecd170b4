/*
 * Maps announcement codes and presets to slots, picks the timed announcement due at an idle tick
 * count, and spells a preset's list line.
 */
#include "gateway/Announcements.h"

namespace olvek {

// Preset 0 has its own slot; preset n above it sits at kSlotPreset1 + n - 1.
size_t PresetSlot(int preset) { return preset == 0 ? kSlotPreset0 : kSlotPreset1 + static_cast<size_t>(preset - 1); }

std::optional<size_t> SlotFor(AnnounceCode code) {
  switch (code.kind) {
    case AnnounceCode::Kind::Preset: return PresetSlot(code.preset);
    case AnnounceCode::Kind::Connect: return kSlotConnect;
    case AnnounceCode::Kind::Disconnect: return kSlotDisconnect;
    case AnnounceCode::Kind::Error: return kSlotDisable;
    case AnnounceCode::Kind::Nothing: break;
  }
  return std::nullopt;
}

std::optional<size_t> DueAnnouncement(const std::vector<Announcement>& announcements, int idleTicks) {
  std::optional<size_t> due;
  for (size_t i = 0; i < announcements.size(); ++i) {
    const int tick = announcements[i].tick;
    if (tick <= 0 || idleTicks % tick != 0) continue;
    // The longest due interval wins: intervals 2 and 3 at idle 6 pick 3, and a tie keeps the
    // earlier one.
    if (!due || tick > announcements[*due].tick) due = i;
  }
  return due;
}

std::string PresetListText(size_t index, const PresetServer& preset) {
  return std::to_string(index) + " : " + preset.name;
}

}  // namespace olvek
