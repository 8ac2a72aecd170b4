// The echo: one worker replays each finished turn to its room, a second
// after it ended and at the talker's pace, as the station ECHO.
#include <algorithm>

#include "protocol/RoomMessages.h"
#include "vyra-server/VyraServer.h"

namespace olvek::server {

namespace {
constexpr uint32_t kEchoDelayMs = 1000;
// The clock may be a test's, which jumps: a timed wait looks at it again
// this often.
constexpr int32_t kClockLookMs = 20;
}  // namespace

void VyraServer::EchoLoop() {
  std::unique_lock<std::mutex> lock(m_Lock);
  while (!m_Quit) {
    m_Changed.wait(lock, [&] { return m_Quit.load() || !m_EchoJobs.empty(); });
    if (m_Quit) return;
    EchoJob job = std::move(m_EchoJobs.front());
    m_EchoJobs.pop_front();
    Echo(lock, job.room, job.turn);
  }
}

// Runs under the lock, which it gives up while it waits.
void VyraServer::Echo(std::unique_lock<std::mutex>& lock, const std::string& room,
                      const std::vector<SoundPayload>& turn) {
  if (SleepUntil(lock, Now() + kEchoDelayMs)) return;
  if (!m_Talkers[room].empty()) return;  // somebody else took the room
  m_Talkers[room] = kEchoStation;
  TalkingMessage starts;
  starts.callsign = kEchoStation;
  for (const auto& c : Members(room)) Queue(c, starts);
  uint32_t next = Now();
  for (const auto& payload : turn) {
    const SoundMessage sound(payload, false);
    for (const auto& c : Members(room)) Queue(c, sound);
    next += kPacketMs;
    if (SleepUntil(lock, next)) return;
  }
  if (m_Talkers[room] == kEchoStation) EndTurn(room, false);
}

bool VyraServer::SleepUntil(std::unique_lock<std::mutex>& lock, uint32_t dueMs) {
  while (!m_Quit) {
    const auto left = static_cast<int32_t>(dueMs - Now());
    if (left <= 0) return false;
    m_Changed.wait_for(lock, std::chrono::milliseconds(std::min(left, kClockLookMs)));
  }
  return true;
}

}  // namespace olvek::server
