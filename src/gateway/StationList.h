// The stations of the current room as the main list shows them, and the
// station that holds the room now. Lives on the main thread.
#pragma once

#include <string>
#include <vector>

namespace olvek {

struct Station {
  bool operator==(const Station&) const = default;
  std::string callsign;
  std::string comment;
};

class StationList {
 public:
  void SetRoom(std::vector<std::string> callsigns, std::vector<std::string> comments);
  void SetTalker(std::string callsign) { m_Talker = std::move(callsign); }
  void Clear();

  const std::vector<Station>& Stations() const { return m_Stations; }
  const std::string& Talker() const { return m_Talker; }
  // The talker's position in the list, or -1.
  int TalkerIndex() const;

  // The talker rule: a packet goes to the room when nobody holds it and the
  // packet carries sound, or while `ownCallsign` holds it.
  bool WantsPacket(bool silent, const std::string& ownCallsign) const {
    return (m_Talker.empty() && !silent) || m_Talker == ownCallsign;
  }

 private:
  std::vector<Station> m_Stations;
  std::string m_Talker;
};

}  // namespace olvek
