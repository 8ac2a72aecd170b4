#include "protocol/WebServerMessages.h"

#include "core/Trace.h"

namespace olvek {

bool RoomListToWebServerMessage::Read(ByteSource& in, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(in, count, error)) return false;
  rooms.reset();
  if (count == 0) return true;
  rooms.emplace();
  if (!ReadRoomChanges(in, count, *rooms, error)) {
    rooms.reset();
    return false;
  }
  return true;
}
std::string RoomListToWebServerMessage::Describe() const {
  return StrFormat("Room List to WebServer Message %d bytes", rooms ? static_cast<int>(rooms->Size()) : 0);
}
bool RoomListToWebServerMessage::Write(ByteSink& out) const {
  if (!rooms) return true;
  return WriteCommand(out) && SendI32(out, static_cast<int32_t>(rooms->changes.size())) &&
         WriteRoomChanges(out, *rooms);
}

bool ConnectToWebServerMessage::Read(ByteSource& in, int& error) {
  uint8_t as = 0;
  if (!ReceiveU8(in, as, error)) return false;
  asServer = as != 0;
  port = 0;
  name.clear();
  if (!asServer) return true;
  return ReceiveI32(in, port, error) && ReceiveString(in, name, error);
}
std::string ConnectToWebServerMessage::Describe() const {
  if (m_Command != kCmdConnectToWebServer) return ErrorText();
  if (!asServer) return "Connect to Web Server As listener";
  return StrFormat("Connect to Web Server As %s port %d", name.c_str(), port);
}
bool ConnectToWebServerMessage::Write(ByteSink& out) const {
  if (!WriteCommand(out) || !SendU8(out, asServer ? 1 : 0)) return false;
  return !asServer || (SendI32(out, port) && SendString(out, name));
}

bool WebServerToClientMessage::Read(ByteSource& in, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(in, count, error)) return false;
  servers.reset();
  if (count == 0) return true;
  servers.emplace();
  if (!ReadServerChanges(in, count, *servers, error)) {
    servers.reset();
    return false;
  }
  return true;
}
std::string WebServerToClientMessage::Describe() const {
  return StrFormat("WebServer to client Message %d bytes", servers ? static_cast<int>(servers->Size()) : 0);
}
bool WebServerToClientMessage::Write(ByteSink& out) const {
  if (!servers) return true;
  return WriteCommand(out) && SendI32(out, static_cast<int32_t>(servers->changes.size())) &&
         WriteServerChanges(out, *servers);
}

}  // namespace olvek
