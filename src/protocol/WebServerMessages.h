// Messages exchanged with a web server. The gateway only reads them through,
// since a message's end can only be found by parsing its body.
#pragma once

#include <optional>
#include <string>

#include "protocol/ChangeLists.h"
#include "protocol/Msg.h"

namespace olvek {

class RoomListToWebServerMessage : public Msg {
 public:
  RoomListToWebServerMessage() : Msg(kCmdRoomListToWebServer) {}
  const char* ClassName() const override { return "CRoomListToWebServerMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::optional<RoomListUpdate> rooms;
};

class ConnectToWebServerMessage : public Msg {
 public:
  ConnectToWebServerMessage() : Msg(kCmdConnectToWebServer) {}
  const char* ClassName() const override { return "CConnectToWebServerMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  bool asServer = false;
  int32_t port = 0;
  std::string name;
};

class WebServerToClientMessage : public Msg {
 public:
  WebServerToClientMessage() : Msg(kCmdWebServerToClient) {}
  const char* ClassName() const override { return "CWebServerToClientMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::optional<ServerListUpdate> servers;
};

}  // namespace olvek
