/*
 * Reads, writes and describes the three web server messages. The two list messages hand their
 * optional list to OptionalListBody, both ways. The connect message carries a flag, and only a
 * server's message carries a port and a name after it.
 */
#include "protocol/WebServerMessages.h"

#include "core/Trace.h"

namespace olvek {

Status RoomListToWebServerMessage::Read(ByteSource& in) { return OptionalListBody<RoomListUpdate>::Read(in, rooms); }
std::string RoomListToWebServerMessage::Describe() const {
  // A missing list describes itself as 0 bytes.
  return StrFormat("Room List to WebServer Message %d bytes", rooms ? static_cast<int>(rooms->Size()) : 0);
}
Status RoomListToWebServerMessage::Write(ByteSink& out) const {
  return OptionalListBody<RoomListUpdate>::Write(out, m_Command, rooms);
}

Status ConnectToWebServerMessage::Read(ByteSource& in) {
  uint8_t as = 0;
  if (Status read = ReceiveU8(in, as); !read) return read;
  asServer = as != 0;
  // Cleared before the listener's early return, so a reused message does not keep a previous
  // server's port and name.
  port = 0;
  name.clear();
  if (!asServer) return {};
  if (Status read = ReceiveI32(in, port); !read) return read;
  return ReceiveString(in, name);
}
std::string ConnectToWebServerMessage::Describe() const {
  // Any other command in this object is described by ErrorText.
  if (m_Command != kCmdConnectToWebServer) return ErrorText();
  if (!asServer) return "Connect to Web Server As listener";
  return StrFormat("Connect to Web Server As %s port %d", name.c_str(), port);
}
Status ConnectToWebServerMessage::Write(ByteSink& out) const {
  // The same order Read expects: the flag, then the port and name only for a server. SendString's
  // failure for an overlong name is what the method returns.
  WriteCommand(out);
  SendU8(out, asServer ? 1 : 0);
  if (!asServer) return {};
  SendI32(out, port);
  return SendString(out, name);
}

Status WebServerToClientMessage::Read(ByteSource& in) {
  return OptionalListBody<ServerListUpdate>::Read(in, servers);
}
std::string WebServerToClientMessage::Describe() const {
  return StrFormat("WebServer to client Message %d bytes", servers ? static_cast<int>(servers->Size()) : 0);
}
Status WebServerToClientMessage::Write(ByteSink& out) const {
  return OptionalListBody<ServerListUpdate>::Write(out, m_Command, servers);
}

}  // namespace olvek
