/*
 * Holds at most one server session, numbered by m_SessionId, and turns its events into state
 * updates or calls on the Listener. Open and Close each bump the number, so CurrentSession no
 * longer matches an ended session's id. Close stops the session at once and ends it through the
 * closer, running WhenClosed callbacks once no close is pending. The room, talker and admin data
 * the session reports are published under their aspects.
 */
#include "gateway/ServerLink.h"

#include <algorithm>
#include <utility>

#include "core/MainThread.h"

namespace olvek {

ServerLink::ServerLink(SessionFactory factory, Listener& listener, GatewayState& state,
                       MsgQueue<SoundPacket>& outgoing)
    : m_Factory(std::move(factory)), m_Listener(listener), m_State(state), m_Outgoing(outgoing) {
  m_Flags.SetOnChange([this] {
    // Online wins over Connecting; any change of flags publishes the resulting link state.
    const LinkState link = m_Flags.IsOnline()      ? LinkState::Online
                           : m_Flags.Connecting() ? LinkState::Connecting
                                                  : LinkState::Offline;
    m_State.Set(&GatewayStatus::link, link, kAspectLink);
  });
}

void ServerLink::Open(const SessionSettings& settings) {
  OLVEK_ASSERT_MAIN_THREAD();
  m_Host = settings.host;
  m_Port = settings.port;
  m_Join = settings.join;
  m_QuietLimitMs = settings.quietLimitMs;
  m_Session = m_Factory(settings, ++m_SessionId, *this, m_Context, m_Outgoing, m_SenderWake);
  m_Session->Open();
}

void ServerLink::Close(bool sayBye) {
  if (!m_Session) return;
  ++m_SessionId;
  m_Session->Stop();
  // A copy of a std::function must be possible; the session goes once.
  std::shared_ptr<Session> ending(std::move(m_Session));
  m_Closer.Run(
      [ending, sayBye]() mutable {
        ending->End(sayBye);
        ending.reset();
      },
      [this] {
        // With several closes queued, waiters run only after the last one finishes. The exchange
        // empties the list first, so a waiter that calls WhenClosed again is run at once.
        if (m_Closer.Busy()) return;
        for (auto& done : std::exchange(m_WhenClosed, {})) done();
      });
  // Packets queued for the ended session are dropped, and its server version is reset to 0.
  m_Outgoing.DeleteAll();
  m_State.Set(&GatewayStatus::serverVersion, 0, kAspectLink);
}

void ServerLink::WhenClosed(std::function<void()> done) {
  if (!m_Closer.Busy()) {
    done();
    return;
  }
  m_WhenClosed.push_back(std::move(done));
}

void ServerLink::Join(const JoinValues& join) {
  m_Join = join;
  if (m_Session) m_Session->Join(join);
}

void ServerLink::EndTransmission() {
  if (m_Session && m_Flags.Connected()) m_Session->EndTransmission();
}

void ServerLink::OnConnectFailed(const std::string& reason) {
  // Closing first means the listener already sees no session when it is told of the failure.
  Close(false);
  m_Listener.OnConnectFailed(reason);
}

void ServerLink::OnServerSilent() {
  // Whole seconds by integer division: 30500 ms prints 30 s.
  m_State.Log("nothing from the server for " + std::to_string(m_QuietLimitMs / 1000) +
              " s: the link is taken as dead");
}

void ServerLink::OnServerVersion(int version) {
  m_State.Set(&GatewayStatus::serverVersion, version, kAspectLink);
  m_State.Log("server version " + std::to_string(version) + "; joining room " + m_Join.room);
}

void ServerLink::OnRoomList(std::vector<std::string> callsigns, std::vector<std::string> comments) {
  m_Stations.SetRoom(std::move(callsigns), std::move(comments));
  PublishRoom();
}

void ServerLink::OnTalker(std::string callsign) {
  m_Stations.SetTalker(std::move(callsign));
  PublishRoom();
}

void ServerLink::ClearRoom() {
  m_Stations.Clear();
  PublishRoom();
  // What an administrator saw belongs to the session that showed it.
  m_State.Update(kAspectRoom | kAspectAdmin, [](GatewayStatus& status) {
    status.statistics.clear();
    status.restrictions.clear();
  });
}

void ServerLink::OnRestrictions(std::vector<RestrictedUserInfo> restrictions) {
  m_State.Update(kAspectAdmin, [&](GatewayStatus& status) { status.restrictions = std::move(restrictions); });
}

void ServerLink::PublishRoom() {
  const std::string& talker = m_Stations.Talker();
  // An empty talker never counts as the gateway's own, even when the callsign is empty too.
  const bool own = !talker.empty() && talker == m_Join.callsign;
  m_State.Update(kAspectRoom, [&](GatewayStatus& status) {
    status.stations = m_Stations.Stations();
    status.talker = talker;
    status.talkerIndex = m_Stations.TalkerIndex();
    status.gatewayTalks = own;
    status.statusText.clear();
  });
  // Logged only when the talker changes, so a repeated room list adds no log line.
  if (talker != m_LoggedTalker) {
    m_LoggedTalker = talker;
    m_State.Log(talker.empty() ? "nobody talks" : (own ? "talking: this gateway" : "talking: " + talker));
  }
}

void ServerLink::OnStatistics(std::vector<std::string> lines) {
  m_State.Update(kAspectRoom, [&](GatewayStatus& status) { status.statistics = std::move(lines); });
}

void ServerLink::OnActiveRooms(std::vector<std::string> rooms) {
  // The current room is always there, even when the server leaves it out.
  if (std::find(rooms.begin(), rooms.end(), m_Join.room) == rooms.end()) rooms.push_back(m_Join.room);
  m_State.Update(kAspectRoom, [&](GatewayStatus& status) { status.activeRooms = std::move(rooms); });
}

}  // namespace olvek
