#include "protocol/WebServerMessages.h"

#include "protocol/Trace.h"

namespace olvek {

bool CRoomListToWebServerMessage::Read(int sock, const StopFlag& stop, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(sock, stop, count, error)) return false;
  rooms.reset();
  if (count == 0) return true;
  rooms.emplace();
  if (!ReadRoomChanges(sock, stop, count, *rooms, error)) {
    rooms.reset();
    return false;
  }
  return true;
}
std::string CRoomListToWebServerMessage::Describe() const {
  return StrFormat("Room List to WebServer Message %d bytes", rooms ? static_cast<int>(rooms->Size()) : 0);
}
bool CRoomListToWebServerMessage::Write(int sock, const StopFlag& stop) const {
  if (!rooms) return true;
  return WriteCommand(sock, stop) && SendI32(sock, stop, static_cast<int32_t>(rooms->changes.size())) &&
         WriteRoomChanges(sock, stop, *rooms);
}

bool CConnectToWebServerMessage::Read(int sock, const StopFlag& stop, int& error) {
  uint8_t as = 0;
  if (!ReceiveU8(sock, stop, as, error)) return false;
  asServer = as != 0;
  port = 0;
  name.clear();
  if (!asServer) return true;
  return ReceiveI32(sock, stop, port, error) && ReceiveString(sock, stop, name, error);
}
std::string CConnectToWebServerMessage::Describe() const {
  if (m_Command != kCmdConnectToWebServer) return ErrorText();
  if (!asServer) return "Connect to Web Server As listener";
  return StrFormat("Connect to Web Server As %s port %d", name.c_str(), port);
}
bool CConnectToWebServerMessage::Write(int sock, const StopFlag& stop) const {
  if (!WriteCommand(sock, stop) || !SendU8(sock, stop, asServer ? 1 : 0)) return false;
  return !asServer || (SendI32(sock, stop, port) && SendString(sock, stop, name));
}

bool CWebServerToClientMessage::Read(int sock, const StopFlag& stop, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(sock, stop, count, error)) return false;
  servers.reset();
  if (count == 0) return true;
  servers.emplace();
  if (!ReadServerChanges(sock, stop, count, *servers, error)) {
    servers.reset();
    return false;
  }
  return true;
}
std::string CWebServerToClientMessage::Describe() const {
  return StrFormat("WebServer to client Message %d bytes", servers ? static_cast<int>(servers->Size()) : 0);
}
bool CWebServerToClientMessage::Write(int sock, const StopFlag& stop) const {
  if (!servers) return true;
  return WriteCommand(sock, stop) && SendI32(sock, stop, static_cast<int32_t>(servers->changes.size())) &&
         WriteServerChanges(sock, stop, *servers);
}

}  // namespace olvek
