// Talking, text, station lists and active rooms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/Msg.h"
#include "protocol/UserList.h"

namespace olvek {

class CTalkingMessage : public CMsg {
 public:
  CTalkingMessage() : CMsg(kCmdTalking) {}
  const char* ClassName() const override { return "CTalkingMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::string callsign;
};

class CTextMessage : public CMsg {
 public:
  CTextMessage() : CMsg(kCmdText) {}
  const char* ClassName() const override { return "CTextMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::string text;
};

// The full station list: the n-th comment belongs to the n-th callsign.
class CRoomListMessage : public CMsg {
 public:
  CRoomListMessage() : CMsg(kCmdRoomList) {}
  const char* ClassName() const override { return "CRoomListMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  // The writer keeps the two lists the same length by the callsigns' count.
  bool Write(int sock, const StopFlag& stop) const override;

  std::vector<std::string> callsigns;
  std::vector<std::string> comments;
};

class CActiveRoomsMessage : public CMsg {
 public:
  CActiveRoomsMessage() : CMsg(kCmdActiveRooms) {}
  const char* ClassName() const override { return "CActiveRoomsMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::vector<std::string> rooms;
};

class COptUserListMessage : public CMsg {
 public:
  COptUserListMessage() : CMsg(kCmdOptUserList) {}
  const char* ClassName() const override { return "COptUserListMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  // Without an update nothing at all is sent, not even the command byte.
  bool Write(int sock, const StopFlag& stop) const override;

  std::optional<UserListUpdate> update;
};

}  // namespace olvek
