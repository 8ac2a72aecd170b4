// A small but real Vyra conference server: rooms of stations, the talker
// rule, user-list updates, active rooms, pings, administrators and
// restrictions (mute, kick, ban). For tests, demos and private use; it
// speaks through the gateway's own protocol library. Its work is split by
// job: connection I/O (VyraServer.cpp), rooms and the talker rule
// (Rooms.cpp), the echo (Echo.cpp) and administration (Administration.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <vector>

#include "core/Clock.h"
#include "core/Result.h"
#include "protocol/Msg.h"
#include "protocol/SoundMessage.h"
#include "vyra-server/AdminLockout.h"
#include "vyra-server/Client.h"
#include "vyra-server/Restrictions.h"
#include "vyra-server/StateSaver.h"

namespace olvek::server {

struct ServerOptions {
  std::string listenAddress = "127.0.0.1";
  int port = 10024;  // 0 picks a free one
  int version = 113;
  std::string password;      // when set, joins must carry it
  int pingIntervalMs = 5000;  // 0: no pings
  // Ask the other stations of the room for their courtesy signal when a turn
  // ends; a gateway returns its transmitter to listening on it.
  bool courtesy = true;
  int idIntervalMs = 0;       // send Send ID to every station this often (0: never)
  bool echo = false;          // an ECHO station replays each turn to its room
  // Clients announcing a version below this get full room lists (command 5)
  // instead of optimised updates (command 22).
  int optimisedListVersion = 110;
  std::function<void(const std::string&)> log;
  // Keep every received message for ReceivedMessages() (tests only: it grows).
  bool recordReceived = false;
  // Bytes waiting for one client before it is dropped for falling behind:
  // a listener that does not read, or an administrator who asks for lists
  // and never takes them. Any one message gets out, whatever its size.
  size_t maxClientQueueBytes = 512 * 1024;
  // The send buffer of each client's socket (0: the system's default).
  int socketBufferBytes = 0;
  // The time of every rule: the talker's pace, a turn's quiet end, pings,
  // identification requests and the echo's replay. The threads still wait
  // on real time for I/O.
  const Clock* clock = &SteadyClock::Instance();
  // The administrator password (empty: nobody can become administrator).
  std::string adminPassword;
  // Where the restrictions list is kept across restarts (empty: nowhere).
  std::string stateFile;
  // Seconds since 1970, the time restrictions end by (unset: the system's).
  std::function<int64_t()> wallClock;
  // An administrator's statistics go out at most this often.
  uint32_t adminNotifyIntervalMs = 1000;
};

// One message as the server received it, for tests and the log.
struct Received {
  int client = 0;         // which connection, counted from 1
  std::string callsign;  // empty before the join
  uint8_t command = 0;
  int version = 0;            // of a version message
  std::string room;           // of a join
  std::string password;       // of a join with command 26
};

class VyraServer {
 public:
  explicit VyraServer(ServerOptions options);
  ~VyraServer();
  VyraServer(const VyraServer&) = delete;
  VyraServer& operator=(const VyraServer&) = delete;

  // Loads the restrictions, binds and starts accepting; failed with the
  // reason when the state file does not read or the port cannot be had.
  Status Start();
  void Stop();
  int Port() const { return m_Port; }

  // Control.
  void SendText(const std::string& callsign, const std::string& text);
  void SendBare(const std::string& callsign, uint8_t command);  // Send ID, Courtesy, IdleID...
  void Drop(const std::string& callsign);                       // close without a word
  // Observation.
  std::vector<Received> ReceivedMessages() const;
  std::vector<std::string> Stations(const std::string& room) const;
  std::string Talker(const std::string& room) const;
  std::vector<RestrictedUserInfo> RestrictionRecords() const;
  // How often the housekeeping (turns, pings, restrictions) has looked at
  // the clock: a pass that started after another ended saw the clock as it
  // stood between them.
  uint64_t HousekeepingPasses() const { return m_Passes.load(); }
  // Waits until `done` holds (checked under the server's lock) or the
  // timeout passes.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

 private:
  using ClientPtr = std::shared_ptr<Client>;

  // Connection I/O.
  void AcceptLoop();
  void PingLoop();
  void ReadLoop(ClientPtr client);
  void WriteLoop(ClientPtr client);
  void Handle(const ClientPtr& client, Msg& msg);
  void Record(const Client& client, const Msg& msg);
  // Both run under the lock; a message that cannot be written is logged.
  void Queue(const ClientPtr& client, std::string bytes);
  void Queue(const ClientPtr& client, const Msg& msg);
  void Disconnect(const ClientPtr& client, const std::string& text);
  void Log(const std::string& line) const;
  static std::string Who(const Client& client);
  uint32_t Now() const { return m_Options.clock->NowMs(); }
  int64_t WallNow() const;

  // Rooms and the talker rule; all run under the lock.
  void Join(const ClientPtr& client, const std::string& call, const std::string& room, const std::string& comment);
  void Leave(const ClientPtr& client);
  void Sound(const ClientPtr& client, const SoundMessage& msg);
  void EndTurn(const std::string& room, bool byClient);
  void EndQuietTurns(uint32_t now);
  void SendRoomList(const std::string& room, const ClientPtr& only, uint32_t kind, const std::string& call);
  void SendActiveRooms();
  std::vector<ClientPtr> Members(const std::string& room) const;
  ClientPtr Find(const std::string& callsign) const;

  // The echo.
  static constexpr const char* kEchoStation = "ECHO";
  static constexpr uint32_t kPacketMs = 120;  // the sound of one message
  void EchoLoop();
  void Echo(std::unique_lock<std::mutex>& lock, const std::string& room, const std::vector<SoundPayload>& turn);
  // Gives up the lock until the clock reaches `dueMs`; true when the server
  // quits first.
  bool SleepUntil(std::unique_lock<std::mutex>& lock, uint32_t dueMs);

  // Administration. The log-on, the statistics and the checks of a station
  // run under the lock; the restrictions commands take it only briefly, so
  // that long lists and many changes never hold up the relay.
  void AdminRequest(const ClientPtr& client, const std::string& password);
  void AdminCommand(const ClientPtr& client, Msg& msg);
  void SendRestrictionList(const ClientPtr& admin);
  void AddRestriction(const ClientPtr& admin, const RestrictedUserInfo& record);
  void RemoveRestriction(const ClientPtr& admin, const RestrictedUserInfo& record);
  bool Refused(const Client& client, const std::string& call) const;
  bool Muted(const Client& client) const;
  void DropExpiredRestrictions();
  void SendAdminNotify(const ClientPtr& admin);
  void SendAdminNotifies(uint32_t now);

  ServerOptions m_Options;
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Quit{false};
  std::atomic<uint64_t> m_Passes{0};
  std::thread m_Acceptor;
  std::thread m_Pinger;

  // The relay's lock: the clients, the rooms, their talkers and the echo.
  mutable std::mutex m_Lock;
  mutable std::condition_variable m_Changed;
  std::vector<ClientPtr> m_Clients;
  std::map<std::string, std::string> m_Talkers;                   // room -> callsign
  std::map<std::string, std::vector<SoundPayload>> m_Turns;       // room -> the current turn's audio
  // room -> the talker's silences in a row, and when the talker last sent anything
  std::map<std::string, int> m_SilentRuns;
  std::map<std::string, uint32_t> m_LastFromTalker;
  std::vector<Received> m_Received;
  struct EchoJob {
    std::string room;
    std::vector<SoundPayload> turn;
  };
  std::deque<EchoJob> m_EchoJobs;
  std::thread m_EchoWorker;
  int m_NextClientId = 0;
  AdminLockout m_Lockout;
  // The stations changed since the administrators' last statistics.
  bool m_StationsChanged = false;

  // The restrictions have a lock of their own, taken after the relay's
  // when both are needed, never the other way round.
  mutable std::mutex m_RestrictionsLock;
  Restrictions m_Restrictions;
  std::unique_ptr<StateSaver> m_Saver;  // none without a state file

  mutable std::mutex m_LogLock;
};

}  // namespace olvek::server
