/*
 * Holds the current room's stations in list order and finds the talker's position among them by
 * callsign.
 */
#include "gateway/StationList.h"

namespace olvek {

void StationList::SetRoom(std::vector<std::string> callsigns, std::vector<std::string> comments) {
  m_Stations.clear();
  m_Stations.reserve(callsigns.size());
  // A callsign without a matching comment gets an empty one. Comments beyond the callsigns are
  // dropped.
  for (size_t i = 0; i < callsigns.size(); ++i)
    m_Stations.push_back({std::move(callsigns[i]), i < comments.size() ? std::move(comments[i]) : std::string()});
}

void StationList::Clear() {
  m_Stations.clear();
  m_Talker.clear();
}

int StationList::TalkerIndex() const {
  if (m_Talker.empty()) return -1;
  for (size_t i = 0; i < m_Stations.size(); ++i)
    if (m_Stations[i].callsign == m_Talker) return static_cast<int>(i);
  return -1;
}

}  // namespace olvek
