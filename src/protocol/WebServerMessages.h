// Messages exchanged with a web server. The gateway only reads them through,
// since a message's end can only be found by parsing its body.
#pragma once

#include <optional>
#include <string>

#include "protocol/ChangeLists.h"
#include "protocol/Msg.h"

namespace olvek {

class CRoomListToWebServerMessage : public CMsg {
 public:
  CRoomListToWebServerMessage() : CMsg(kCmdRoomListToWebServer) {}
  const char* ClassName() const override { return "CRoomListToWebServerMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::optional<RoomListUpdate> rooms;
};

class CConnectToWebServerMessage : public CMsg {
 public:
  CConnectToWebServerMessage() : CMsg(kCmdConnectToWebServer) {}
  const char* ClassName() const override { return "CConnectToWebServerMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  bool asServer = false;
  int32_t port = 0;
  std::string name;
};

class CWebServerToClientMessage : public CMsg {
 public:
  CWebServerToClientMessage() : CMsg(kCmdWebServerToClient) {}
  const char* ClassName() const override { return "CWebServerToClientMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::optional<ServerListUpdate> servers;
};

}  // namespace olvek
