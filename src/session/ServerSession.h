// One TCP session with a Vyra server: the connect, the log-on exchange, a
// receiver thread that reads and dispatches the server's messages, and a
// sender thread that sleeps until there is something to send. It reports
// to the controller through events posted to the main thread; it knows
// nothing of widgets or sound cards.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "audio/SoundPacket.h"
#include "core/FdOwner.h"
#include "core/LatestValue.h"
#include "core/MsgQueue.h"
#include "core/StopFlag.h"
#include "core/Wakeup.h"
#include "protocol/Msg.h"
#include "session/RoomMailbox.h"
#include "session/Session.h"

namespace olvek {

// A connect that hangs would leave the gateway "connecting" for good; a
// reachable server answers well within this.
inline constexpr int kConnectTimeoutMs = 10000;
// Sound messages read but not yet taken by the main thread, at most.
inline constexpr int kMaxAudioEventsInFlight = 64;
// Other events that every message brings (texts, requests, versions)
// waiting for the main thread, at most; room lists, the talker, active
// rooms and statistics wait as one newest value each instead.
inline constexpr int kMaxOtherEventsInFlight = 32;
// Messages waiting to be sent to a server that does not read, at most.
inline constexpr size_t kMaxQueuedMessages = 256;

class ServerSession : public Session {
 public:
  // `sound` holds the captured packets for the room; whoever adds to it
  // signals `senderWake`. Events are posted to `context` (main thread).
  ServerSession(SessionSettings settings, int id, SessionEvents& events, QObject& context,
                MsgQueue<SoundPacket>& sound, Wakeup& senderWake);
  ~ServerSession() override;

  void Open() override;
  void Begin() override;
  void Join(const JoinValues& join) override;
  void EndTransmission() override;
  void AdminRequest(const std::string& password) override;
  void RequestRestrictions() override;
  void ChangeRestriction(const RestrictedUserInfo& record, bool add) override;
  void Stop() override;
  void End(bool sayBye) override;
  int ServerVersion() const override { return m_ServerVersion.load(); }

 private:
  void Post(std::function<void(SessionEvents&)> event);
  // Posts unless `limit` events counted by `inFlight` already wait.
  void PostCounted(const std::shared_ptr<std::atomic<int>>& inFlight, int limit,
                   std::function<void(SessionEvents&)> event);
  // Puts a change into `slot` and posts one delivery of it when none waits.
  template <typename T, typename Change, typename Deliver>
  void PostLatest(const std::shared_ptr<LatestValue<T>>& slot, Change&& change, Deliver deliver);
  void Queue(std::unique_ptr<Msg> msg);
  void ConnectLoop();
  void ReceiverLoop();
  void SenderLoop();
  void Dispatch(Msg& msg);
  // Posts one take of the room when `fresh` (nothing of it waited before).
  void PostRoom(bool fresh);
  void LogOn(int serverVersion);

  SessionSettings m_Settings;
  int m_Id;
  SessionEvents& m_Events;
  QObject& m_Context;
  MsgQueue<SoundPacket>& m_Sound;
  Wakeup& m_SenderWake;

  MsgQueue<Msg> m_Messages;
  StopFlag m_Stop;
  FdOwner m_Socket;
  std::atomic<int> m_ServerVersion{0};
  std::atomic<bool> m_PingPending{false};
  // Shared with the posted events, which may outlive the session.
  std::shared_ptr<std::atomic<int>> m_AudioInFlight = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> m_OthersInFlight = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<RoomMailbox> m_Room = std::make_shared<RoomMailbox>();
  std::shared_ptr<LatestValue<std::vector<std::string>>> m_ActiveRooms =
      std::make_shared<LatestValue<std::vector<std::string>>>();
  std::shared_ptr<LatestValue<std::vector<std::string>>> m_Statistics =
      std::make_shared<LatestValue<std::vector<std::string>>>();
  std::shared_ptr<LatestValue<std::vector<RestrictedUserInfo>>> m_Restrictions =
      std::make_shared<LatestValue<std::vector<RestrictedUserInfo>>>();
  std::thread m_Connector;
  std::thread m_Receiver;
  std::thread m_Sender;
  bool m_Ended = false;
};

// Resolves `host` (a dotted IPv4 address, or a name through `lookup`) and
// connects, giving up after kConnectTimeoutMs or as soon as `stop` is
// raised, whatever the resolver does. The socket is non-blocking.
Result<FdOwner> ConnectTo(const std::string& host, int port, const NameLookup& lookup, const StopFlag& stop);

}  // namespace olvek
