// A small but real Vyra conference server: rooms of stations, the talker
// rule, user-list updates, active rooms, pings, administrators and
// restrictions (mute, kick, ban). For tests, demos and
// private use; it speaks through the gateway's own protocol library.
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

#include "core/Result.h"
#include <vector>

#include "core/Clock.h"
#include "core/MsgQueue.h"
#include "protocol/Msg.h"
#include "protocol/SoundMessage.h"
#include "vyra-server/RestrictionFile.h"
#include "vyra-server/Restrictions.h"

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
  // Messages waiting for one client before it is dropped for falling behind.
  size_t maxClientQueue = 1000;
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
  // Waits until `done` holds (checked under the server's lock) or the
  // timeout passes.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

 private:
  struct Client;
  using ClientPtr = std::shared_ptr<Client>;

  void AcceptLoop();
  void PingLoop();
  void ReadLoop(ClientPtr client);
  void WriteLoop(ClientPtr client);
  void Handle(const ClientPtr& client, Msg& msg);
  void Join(const ClientPtr& client, const std::string& call, const std::string& room, const std::string& comment);
  void Leave(const ClientPtr& client);
  void Sound(const ClientPtr& client, const SoundMessage& msg);
  void EndTurn(const std::string& room, bool byClient);
  void EndQuietTurns(uint32_t now);
  void EchoLoop();
  void Echo(std::unique_lock<std::mutex>& lock, const std::string& room, const std::vector<SoundPayload>& turn);
  void SendRoomList(const std::string& room, const ClientPtr& only, uint32_t kind, const std::string& call);
  void SendActiveRooms();
  void Queue(const ClientPtr& client, std::unique_ptr<Msg> msg);
  // Administration; all run under the lock.
  void AdminRequest(const ClientPtr& client, const std::string& password);
  void AdminCommand(const ClientPtr& client, Msg& msg);
  void AddRestriction(const ClientPtr& client, const RestrictedUserInfo& record);
  void SaveRestrictions();
  void SendAdminNotify(const ClientPtr& admin);
  void SendAdminNotifies(uint32_t now);
  void Disconnect(const ClientPtr& client, const std::string& text);
  int64_t WallNow() const;
  static std::string Who(const Client& client);
  std::vector<ClientPtr> Members(const std::string& room) const;
  ClientPtr Find(const std::string& callsign) const;
  void Log(const std::string& line) const;
  uint32_t Now() const { return m_Options.clock->NowMs(); }
  // Gives up the lock until the clock reaches `dueMs`; true when the server
  // quits first.
  bool SleepUntil(std::unique_lock<std::mutex>& lock, uint32_t dueMs);

  ServerOptions m_Options;
  int m_Listener = -1;
  int m_Port = 0;
  std::atomic<bool> m_Quit{false};
  std::thread m_Acceptor;
  std::thread m_Pinger;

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
  Restrictions m_Restrictions;
  std::optional<RestrictionFile> m_StateFile;
  // The stations changed since the administrators' last statistics.
  bool m_StationsChanged = false;
  uint32_t m_LastAdminNotify = 0;
};

}  // namespace olvek::server
