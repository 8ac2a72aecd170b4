/*
 * Loads and saves the window's place and the Admin section's "Restricted by" name and column
 * widths, stored under keys Col0, Col1 and so on.
 */
#include "gateway/WindowMemory.h"

#include <algorithm>

#include "gateway/SettingsStore.h"

namespace olvek {
namespace {

constexpr const char* kAdminSection = "Admin";

std::string ColumnKey(size_t column) { return "Col" + std::to_string(column); }

}  // namespace

WindowMemory LoadWindowMemory(const SettingsStore& store) {
  WindowMemory memory;
  memory.place = store.LoadWindowPlace();
  const StoredSection admin = store.Section(kAdminSection);
  memory.restrictedBy = admin.Text("RestrictedBy", "");
  for (size_t column = 0; column < memory.restrictionColumns.size(); ++column)
    memory.restrictionColumns[column] = std::max(0, admin.Int(ColumnKey(column), 0));
  return memory;
}

std::vector<std::pair<std::string, SettingValues>> WindowMemorySections(const WindowMemory& memory) {
  SettingValues admin{{"RestrictedBy", memory.restrictedBy}};
  for (size_t column = 0; column < memory.restrictionColumns.size(); ++column)
    if (memory.restrictionColumns[column] > 0)
      admin.emplace_back(ColumnKey(column), std::to_string(memory.restrictionColumns[column]));
  const WindowPlace& place = memory.place;
  return {{"WINDOW",
           {{"Left", std::to_string(place.left)},
            {"Top", std::to_string(place.top)},
            {"Width", std::to_string(place.width)},
            {"Height", std::to_string(place.height)}}},
          {kAdminSection, std::move(admin)}};
}

}  // namespace olvek
