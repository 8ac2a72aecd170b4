/*
 * Models for the two list editors: presets kept in the order the operator gives, and timed
 * announcements that re-sort after each change. Each model holds an optional selection index, and
 * Select clears it for an index past the end. The preset list moves its selection by hand in each
 * operation. Every announcement change goes through Refresh, which restores the sort and bounds
 * the selection. Lines turns each entry into the text a dialog shows.
 */
#include "gateway/ListModels.h"

#include <algorithm>
#include <cctype>

#include "gateway/Announcements.h"

namespace olvek {

std::vector<std::string> PresetListModel::Lines() const {
  std::vector<std::string> lines;
  for (size_t i = 0; i < m_Presets.size(); ++i) lines.push_back(PresetListText(i, m_Presets[i]));
  return lines;
}

void PresetListModel::Select(std::optional<size_t> line) {
  // An index past the end, such as 5 in a list of three, clears the selection rather than keeping
  // a line that is not there.
  m_Selection = line && *line < m_Presets.size() ? line : std::nullopt;
}

void PresetListModel::Add(const PresetServer& preset) {
  m_Presets.push_back(preset);
  m_Selection = m_Presets.size() - 1;
}

void PresetListModel::Edit(const PresetServer& preset) {
  if (m_Selection) m_Presets[*m_Selection] = preset;
}

void PresetListModel::Remove() {
  if (!m_Selection) return;
  m_Presets.erase(m_Presets.begin() + static_cast<long>(*m_Selection));
  if (m_Presets.empty())
    m_Selection.reset();
  else
    m_Selection = std::min(*m_Selection, m_Presets.size() - 1);
}

void PresetListModel::MoveUp() {
  // Nothing moves from the top line or without a selection. The index follows the preset, so
  // repeated calls keep moving the same entry.
  if (!m_Selection || *m_Selection == 0) return;
  std::swap(m_Presets[*m_Selection], m_Presets[*m_Selection - 1]);
  --*m_Selection;
}

void PresetListModel::MoveDown() {
  // The + 1 check stops the last line from swapping past the end.
  if (!m_Selection || *m_Selection + 1 >= m_Presets.size()) return;
  std::swap(m_Presets[*m_Selection], m_Presets[*m_Selection + 1]);
  ++*m_Selection;
}

AnnouncementListModel::AnnouncementListModel(std::vector<Announcement> announcements)
    : m_Announcements(std::move(announcements)) {
  Refresh();
}

void AnnouncementListModel::Refresh() {
  auto folded = [](const std::string& text) {
    std::string out = text;
    // tolower gets the char as unsigned char, so bytes above 127 are not passed as negative
    // values.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // A stable sort keeps entries with equal tick and equal folded file in their earlier order. The
  // comparison folds both names again on every call.
  std::stable_sort(m_Announcements.begin(), m_Announcements.end(), [&](const Announcement& a, const Announcement& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    return folded(a.file) < folded(b.file);
  });
  // Only Delete can leave the index past the end. Deleting the last of three leaves index 2 with
  // two entries, so the selection is cleared.
  if (m_Selection && *m_Selection >= m_Announcements.size()) m_Selection.reset();
}

std::vector<std::string> AnnouncementListModel::Lines() const {
  std::vector<std::string> lines;
  for (const auto& a : m_Announcements) lines.push_back(std::to_string(a.tick) + "\t" + a.file);
  return lines;
}

void AnnouncementListModel::Select(std::optional<size_t> line) {
  m_Selection = line && *line < m_Announcements.size() ? line : std::nullopt;
}

void AnnouncementListModel::Add(const Announcement& announcement) {
  m_Announcements.push_back(announcement);
  Refresh();
}

void AnnouncementListModel::Edit(const Announcement& announcement) {
  if (!m_Selection) return;
  // After Refresh the selection stays on this index, which holds another entry if the new tick
  // sorted the edited one elsewhere.
  m_Announcements[*m_Selection] = announcement;
  Refresh();
}

void AnnouncementListModel::Delete() {
  if (!m_Selection) return;
  m_Announcements.erase(m_Announcements.begin() + static_cast<long>(*m_Selection));
  Refresh();
}

}  // namespace olvek
