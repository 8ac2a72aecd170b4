// A session with a Vyra server as the controller sees it: opened in the
// background, reporting what happens through events on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/RestrictedUserInfo.h"
#include "protocol/UserList.h"
#include "session/NameLookup.h"

namespace olvek {

class SoundPacket;

// What the gateway joins with.
struct JoinValues {
  std::string callsign;
  std::string room;
  std::string comment;
  std::string serverPassword;
};

struct SessionSettings {
  std::string host;
  int port = 0;
  JoinValues join;
  int clientVersion = 0;
  uint32_t volumeSerial = 0;  // the HD value of the second version message
  // A server says something every few seconds (it pings); after this long
  // without a byte the link is taken as dead and the session ends.
  int quietLimitMs = 60000;
  NameLookup lookup;  // empty: the system's resolver
};

// What a session reports. Delivered on the main thread, and only while the
// session that sent it is still the current one, so a late event of an
// ended session can never touch a newer one.
class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  virtual int CurrentSession() const = 0;

  virtual void OnConnected() = 0;
  virtual void OnConnectFailed(const std::string& reason) = 0;
  // The receiver or the sender stopped: a read or write failed, or the
  // server sent a command the reader does not know.
  virtual void OnEnded() = 0;
  // Nothing came from the server for the quiet limit; OnEnded follows.
  virtual void OnServerSilent() = 0;

  virtual void OnServerVersion(int version) = 0;
  // Voice or silence from the room.
  virtual void OnRoomAudio(std::unique_ptr<SoundPacket> packet) = 0;
  // The stations of the room and who talks. Each arrives as the newest of
  // its kind: a list or talker that a newer one replaced before the main
  // thread took it is never delivered.
  virtual void OnRoomList(std::vector<std::string> callsigns, std::vector<std::string> comments) = 0;
  virtual void OnTalker(std::string callsign) = 0;
  // Send ID, Courtesy or IdleID.
  virtual void OnServerRequest(uint8_t command) = 0;
  virtual void OnServerText(std::string text) = 0;
  virtual void OnStatistics(std::vector<std::string> lines) = 0;
  virtual void OnActiveRooms(std::vector<std::string> rooms) = 0;
  // The server's restrictions, for an administrator.
  virtual void OnRestrictions(std::vector<RestrictedUserInfo> restrictions) = 0;
};

class Session {
 public:
  virtual ~Session() = default;
  // Resolves and connects off the main thread; OnConnected or
  // OnConnectFailed follows.
  virtual void Open() = 0;
  // After OnConnected: queues the version message and starts the receiver
  // and sender.
  virtual void Begin() = 0;
  // Joins (again) with these values, in the form the server's version asks for.
  virtual void Join(const JoinValues& join) = 0;
  // Tells the server that the gateway's transmission ended: End TX, or
  // fifteen silence messages to servers too old for it.
  virtual void EndTransmission() = 0;
  // Administration: the administrator's password (the server answers with
  // the stations' statistics), the request for the restrictions list, and
  // a restriction to add, or to remove.
  virtual void AdminRequest(const std::string& password) = 0;
  virtual void RequestRestrictions() = 0;
  virtual void ChangeRestriction(const RestrictedUserInfo& record, bool add) = 0;
  // Tells its threads to stop, without waiting for them: what it sends and
  // reads ends here. No event of this session is delivered afterwards.
  virtual void Stop() = 0;
  // Stops, waits for both threads, says Bye when asked and closes the
  // socket. It may wait (a thread in a call, a server that does not read),
  // so the gateway calls it off the main thread; nothing it does calls the
  // gateway back.
  virtual void End(bool sayBye) = 0;
  virtual int ServerVersion() const = 0;
};

}  // namespace olvek
