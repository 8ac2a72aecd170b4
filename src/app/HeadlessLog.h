// The first face of the gateway: it observes the gateway state and writes
// what happens to the log, the gateway's own lines, what the server says of
// the room, and a status line (the published fields of the line) whenever
// one of them changes.
#pragma once

#include <string>
#include <vector>

#include "gateway/GatewayState.h"
#include "platform/Log.h"

namespace olvek {

class HeadlessLog {
 public:
  HeadlessLog(const GatewayState& state, Log& log);
  HeadlessLog(const HeadlessLog&) = delete;
  HeadlessLog& operator=(const HeadlessLog&) = delete;

 private:
  void Show(const GatewayStatus& status, unsigned aspects);
  void ShowRoom(const GatewayStatus& status);
  // The audio stages when they change, and the squelch tone's level once it
  // is measured after each opening.
  void ShowAudio(const GatewayStatus& status);
  void ShowStatusLine(const GatewayStatus& status);

  Log& m_Log;
  GatewayState::Observation m_Observation;
  uint64_t m_LinesWritten = 0;
  std::vector<Station> m_Stations;
  std::vector<std::string> m_Rooms;
  std::vector<std::string> m_Statistics;
  std::string m_Stages;
  std::string m_StatusLine;
  bool m_SquelchOpen = false;
  bool m_ToneLevelDue = false;
};

}  // namespace olvek
