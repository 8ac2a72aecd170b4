// What the window keeps between runs and the gateway itself never uses:
// its size and place (section WINDOW), and the administration dialog's
// "Restricted by" name and column widths (section Admin). The gateway
// holds it so that the window reads it from the state like everything
// else, and saves it with the rest of the settings.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "gateway/RestrictionList.h"
#include "gateway/Settings.h"
#include "platform/SettingsFile.h"

namespace olvek {

class SettingsStore;

struct WindowMemory {
  bool operator==(const WindowMemory&) const = default;

  WindowPlace place;
  std::string restrictedBy;
  // In pixels; 0 where none was kept (the dialog then sizes the column).
  std::array<int, RestrictionList::kColumns> restrictionColumns{};
};

WindowMemory LoadWindowMemory(const SettingsStore& store);
// The keys to save, section by section; widths never kept are left out,
// so a file without them stays as it is.
std::vector<std::pair<std::string, SettingValues>> WindowMemorySections(const WindowMemory& memory);

}  // namespace olvek
