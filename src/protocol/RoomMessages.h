// Talking, text, station lists and active rooms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocol/Msg.h"
#include "protocol/UserList.h"

namespace olvek {

class TalkingMessage : public Msg {
 public:
  TalkingMessage() : Msg(kCmdTalking) {}
  const char* ClassName() const override { return "CTalkingMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::string callsign;
};

class TextMessage : public Msg {
 public:
  TextMessage() : Msg(kCmdText) {}
  const char* ClassName() const override { return "CTextMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::string text;
};

// The full station list: the n-th comment belongs to the n-th callsign.
class RoomListMessage : public Msg {
 public:
  RoomListMessage() : Msg(kCmdRoomList) {}
  const char* ClassName() const override { return "CRoomListMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  // The writer keeps the two lists the same length by the callsigns' count.
  Status Write(ByteSink& out) const override;

  std::vector<std::string> callsigns;
  std::vector<std::string> comments;
};

class ActiveRoomsMessage : public Msg {
 public:
  ActiveRoomsMessage() : Msg(kCmdActiveRooms) {}
  const char* ClassName() const override { return "CActiveRoomsMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::vector<std::string> rooms;
};

class OptUserListMessage : public Msg {
 public:
  OptUserListMessage() : Msg(kCmdOptUserList) {}
  const char* ClassName() const override { return "COptUserListMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  // Without an update nothing at all is sent, not even the command byte.
  Status Write(ByteSink& out) const override;

  std::optional<UserListUpdate> update;
};

}  // namespace olvek
