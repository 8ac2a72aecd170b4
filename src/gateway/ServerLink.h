// The gateway's side of the server session: one session at a time, each
// numbered so that nothing of an ended one arrives later; the connection's
// flags; and the room as the server describes it, published to the state.
// What the controller must decide on goes to its Listener.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundPacket.h"
#include "core/BackgroundWorker.h"
#include "core/MsgQueue.h"
#include "core/Wakeup.h"
#include "gateway/ConnectionState.h"
#include "gateway/GatewayState.h"
#include "gateway/StationList.h"
#include "session/Session.h"

namespace olvek {

// Makes the session for one connection attempt.
using SessionFactory = std::function<std::unique_ptr<Session>(const SessionSettings& settings, int id,
                                                              SessionEvents& events, QObject& context,
                                                              MsgQueue<SoundPacket>& sound, Wakeup& senderWake)>;

class ServerLink : private SessionEvents {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnConnected() = 0;
    virtual void OnConnectFailed(const std::string& reason) = 0;
    virtual void OnEnded() = 0;
    virtual void OnRoomAudio(std::unique_ptr<SoundPacket> packet) = 0;
    // Send ID, Courtesy or IdleID.
    virtual void OnServerRequest(uint8_t command) = 0;
    virtual void OnServerText(const std::string& text) = 0;
  };

  // `outgoing` holds the captured packets for the room; whoever adds to it
  // signals SenderWake().
  ServerLink(SessionFactory factory, Listener& listener, GatewayState& state, MsgQueue<SoundPacket>& outgoing);

  ConnectionState& Flags() { return m_Flags; }
  const ConnectionState& Flags() const { return m_Flags; }
  Wakeup& SenderWake() { return m_SenderWake; }

  bool HasSession() const { return m_Session != nullptr; }
  // Whether the session there is goes to this server and port.
  bool Serves(const std::string& host, int port) const { return m_Session && host == m_Host && port == m_Port; }
  // The room last joined (or to be joined once the session is up).
  const std::string& JoinedRoom() const { return m_Join.room; }
  // A new session for these settings; it reports OnConnected or OnConnectFailed.
  void Open(const SessionSettings& settings);
  // Ends the session, with Bye when asked; nothing it queued or posted runs
  // afterwards. Its threads are stopped at once, and joined (and the Bye
  // sent) off the main thread: a new session may open meanwhile.
  void Close(bool sayBye);
  // Whether an ended session is still finishing (its Bye, its threads).
  bool Closing() const { return m_Closer.Busy(); }
  // Calls `done` once no ended session is finishing any more: at once when none is.
  void WhenClosed(std::function<void()> done);
  void Begin() { m_Session->Begin(); }
  void Join(const JoinValues& join);
  // Tells the server that the gateway's transmission ended; offline nobody is told.
  void EndTransmission();
  // Administration; offline nothing is sent.
  void AdminRequest(const std::string& password) {
    if (m_Session) m_Session->AdminRequest(password);
  }
  void RequestRestrictions() {
    if (m_Session) m_Session->RequestRestrictions();
  }
  void ChangeRestriction(const RestrictedUserInfo& record, bool add) {
    if (m_Session) m_Session->ChangeRestriction(record, add);
  }
  int ServerVersion() const { return m_Session ? m_Session->ServerVersion() : 0; }

  // The talker rule: whether a captured packet goes to the room now.
  bool WantsPacket(bool silent) const { return m_Stations.WantsPacket(silent, m_Join.callsign); }
  void ClearRoom();
  // A room change: the talker of the old room no longer holds the new one.
  void ForgetTalker() {
    m_Stations.SetTalker({});
    PublishRoom();
  }

 private:
  int CurrentSession() const override { return m_SessionId; }
  void OnConnected() override { m_Listener.OnConnected(); }
  void OnConnectFailed(const std::string& reason) override;
  void OnEnded() override { m_Listener.OnEnded(); }
  void OnServerSilent() override;
  void OnServerVersion(int version) override;
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override { m_Listener.OnRoomAudio(std::move(packet)); }
  void OnRoomList(std::vector<std::string> callsigns, std::vector<std::string> comments) override;
  void OnTalker(std::string callsign) override;
  void OnServerRequest(uint8_t command) override { m_Listener.OnServerRequest(command); }
  void OnServerText(std::string text) override { m_Listener.OnServerText(text); }
  void OnStatistics(std::vector<std::string> lines) override;
  void OnActiveRooms(std::vector<std::string> rooms) override;
  void OnRestrictions(std::vector<RestrictedUserInfo> restrictions) override;
  void PublishRoom();

  SessionFactory m_Factory;
  Listener& m_Listener;
  GatewayState& m_State;
  MsgQueue<SoundPacket>& m_Outgoing;
  ConnectionState m_Flags;
  Wakeup m_SenderWake;
  QObject m_Context;  // the session's events are posted here
  std::unique_ptr<Session> m_Session;
  int m_SessionId = 0;
  std::string m_Host;  // where the session goes
  int m_Port = 0;
  JoinValues m_Join;  // joined with last
  int m_QuietLimitMs = 0;
  StationList m_Stations;
  std::string m_LoggedTalker;
  std::vector<std::function<void()>> m_WhenClosed;
  // Declared last: an ended session still finishing uses the members above
  // (the context, the sender's wake-up), so the closer waits for it first.
  BackgroundWorker m_Closer;
};

}  // namespace olvek
