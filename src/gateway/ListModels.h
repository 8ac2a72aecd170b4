// The preset list and the timed announcement list as their editors show
// them: the lines, the selection, and the operations with their rules. The
// desktop dialogs draw these; they hold no widgets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gateway/Settings.h"

namespace olvek {

class PresetListModel {
 public:
  explicit PresetListModel(std::vector<PresetServer> presets) : m_Presets(std::move(presets)) {}

  const std::vector<PresetServer>& Presets() const { return m_Presets; }
  std::vector<std::string> Lines() const;
  std::optional<size_t> Selection() const { return m_Selection; }
  void Select(std::optional<size_t> line);

  // Appended and selected.
  void Add(const PresetServer& preset);
  // The selected preset; nothing without a selection.
  void Edit(const PresetServer& preset);
  // The same line number stays selected, or the last line, or none.
  void Remove();
  void MoveUp();
  void MoveDown();

 private:
  std::vector<PresetServer> m_Presets;
  std::optional<size_t> m_Selection;
};

class AnnouncementListModel {
 public:
  explicit AnnouncementListModel(std::vector<Announcement> announcements);

  // Sorted by tick, then by file without regard to case.
  const std::vector<Announcement>& Announcements() const { return m_Announcements; }
  // "tick<TAB>file" per line.
  std::vector<std::string> Lines() const;
  std::optional<size_t> Selection() const { return m_Selection; }
  void Select(std::optional<size_t> line);

  // What "New" offers: tick 1, no file, not Morse.
  static Announcement Blank() { return {"", 1, false}; }
  void Add(const Announcement& announcement);
  void Edit(const Announcement& announcement);
  void Delete();

 private:
  // Sorts; the selection stays on the same line number (none past the end).
  void Refresh();

  std::vector<Announcement> m_Announcements;
  std::optional<size_t> m_Selection;
};

}  // namespace olvek
