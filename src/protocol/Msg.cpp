#include "protocol/Msg.h"

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "protocol/Trace.h"
#include "protocol/WebServerMessages.h"

namespace olvek {

bool CMsg::Read(int, const StopFlag&, int&) { return true; }

std::string CMsg::Describe() const {
  switch (m_Command) {
    case kCmdNull: return "Null";
    case kCmdBye: return "Bye";
    case kCmdSendId: return "Send ID";
    case kCmdCourtesy: return "Courtesy";
    case kCmdIdleId: return "IdleID";
    case kCmdPing: return "Ping";
    case kCmdEndTx: return "End TX";
    case kCmdGetRestrict: return "Get Restrict";
    default: return ErrorText();
  }
}

bool CMsg::Write(int sock, const StopFlag& stop) const { return WriteCommand(sock, stop); }

std::string CMsg::ErrorText() const {
  return StrFormat("Error %s with Command %d", ClassName(), m_Command);
}

bool CJoinMessage::Read(int sock, const StopFlag& stop, int& error) {
  serverPassword.clear();
  if (!ReceiveString(sock, stop, callsign, error) || !ReceiveString(sock, stop, room, error) ||
      !ReceiveString(sock, stop, comment, error))
    return false;
  return m_Command != kCmdJoinWithPassword || ReceiveString(sock, stop, serverPassword, error);
}

std::string CJoinMessage::Describe() const {
  if (m_Command != kCmdJoin && m_Command != kCmdJoinWithPassword) return ErrorText();
  return StrFormat("Join : \"%s\" \"%s\" \"%s\" ", callsign.c_str(), room.c_str(), comment.c_str());
}

bool CJoinMessage::Write(int sock, const StopFlag& stop) const {
  if (!WriteCommand(sock, stop) || !SendString(sock, stop, callsign) || !SendString(sock, stop, room) ||
      !SendString(sock, stop, comment))
    return false;
  return m_Command != kCmdJoinWithPassword || SendString(sock, stop, serverPassword);
}

bool CVersionMessage::Read(int sock, const StopFlag& stop, int& error) {
  HD = 0;
  if (!ReceiveI32(sock, stop, version, error)) return false;
  if (m_Command == kCmdVersionHd && version >= kFirstVersionWithHd) return ReceiveU32(sock, stop, HD, error);
  return true;
}

std::string CVersionMessage::Describe() const {
  return StrFormat("Version %d - HD = %d", version, static_cast<int>(HD));
}

bool CVersionMessage::Write(int sock, const StopFlag& stop) const {
  if (!WriteCommand(sock, stop) || !SendI32(sock, stop, version)) return false;
  return m_Command != kCmdVersionHd || SendU32(sock, stop, HD);
}

bool CSoundMessage::Read(int sock, const StopFlag& stop, int& error) {
  if (m_Command == kCmdSilence) return true;
  return ReceiveExact(sock, stop, m_Payload.data(), m_Payload.size(), error);
}

std::string CSoundMessage::Describe() const {
  if (m_Command == kCmdSilence) return "Silence";
  if (m_Command == kCmdSound) return "Sound";
  return ErrorText();
}

bool CSoundMessage::Write(int sock, const StopFlag& stop) const {
  if (!WriteCommand(sock, stop)) return false;
  return m_Command == kCmdSilence || SendAll(sock, stop, m_Payload.data(), m_Payload.size());
}

std::unique_ptr<CMsg> MakeMessage(uint8_t command) {
  std::unique_ptr<CMsg> msg;
  switch (command) {
    case kCmdSound:
    case kCmdSilence: msg = std::make_unique<CSoundMessage>(); break;
    case kCmdJoin:
    case kCmdJoinWithPassword: msg = std::make_unique<CJoinMessage>(); break;
    case kCmdRoomList: msg = std::make_unique<CRoomListMessage>(); break;
    case kCmdTalking: msg = std::make_unique<CTalkingMessage>(); break;
    case kCmdVersion:
    case kCmdVersionHd: msg = std::make_unique<CVersionMessage>(); break;
    case kCmdText: msg = std::make_unique<CTextMessage>(); break;
    case kCmdAdminRequest: msg = std::make_unique<CAdminRequestMessage>(); break;
    case kCmdAdminNotify: msg = std::make_unique<CAdminNotifyMessage>(); break;
    case kCmdListRestrictions: msg = std::make_unique<CListRestrictionsMessage>(); break;
    case kCmdAddRestriction: msg = std::make_unique<CAddRestrictionMessage>(); break;
    case kCmdRemoveRestriction: msg = std::make_unique<CRemoveRestrictionMessage>(); break;
    case kCmdActiveRooms: msg = std::make_unique<CActiveRoomsMessage>(); break;
    case kCmdOptUserList: msg = std::make_unique<COptUserListMessage>(); break;
    case kCmdRoomListToWebServer: msg = std::make_unique<CRoomListToWebServerMessage>(); break;
    case kCmdConnectToWebServer: msg = std::make_unique<CConnectToWebServerMessage>(); break;
    case kCmdWebServerToClient: msg = std::make_unique<CWebServerToClientMessage>(); break;
    case kCmdNull:
    case kCmdBye:
    case kCmdSendId:
    case kCmdCourtesy:
    case kCmdIdleId:
    case kCmdPing:
    case kCmdEndTx:
    case kCmdGetRestrict: msg = std::make_unique<CMsg>(); break;
    default: return nullptr;
  }
  msg->SetCommand(command);
  return msg;
}

std::unique_ptr<CMsg> ReadMessage(int sock, const StopFlag& stop, int& error) {
  uint8_t command = 0;
  if (!ReceiveU8(sock, stop, command, error)) return nullptr;
  auto msg = MakeMessage(command);
  if (!msg) {
    error = kErrUnknownCommand;
    return nullptr;
  }
  if (!msg->Read(sock, stop, error)) return nullptr;
  OLVEK_TRACE("%s\n", msg->Describe().c_str());
  return msg;
}

}  // namespace olvek
