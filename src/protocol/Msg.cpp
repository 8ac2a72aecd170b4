#include "protocol/Msg.h"

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "core/Trace.h"
#include "protocol/WebServerMessages.h"

namespace olvek {

bool Msg::Read(ByteSource&, int&) { return true; }

std::string Msg::Describe() const {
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

bool Msg::Write(ByteSink& out) const { return WriteCommand(out); }

std::string Msg::ErrorText() const {
  return StrFormat("Error %s with Command %d", ClassName(), m_Command);
}

bool JoinMessage::Read(ByteSource& in, int& error) {
  serverPassword.clear();
  FieldReader io(in, error);
  return Fields(io, *this);
}

std::string JoinMessage::Describe() const {
  if (m_Command != kCmdJoin && m_Command != kCmdJoinWithPassword) return ErrorText();
  return StrFormat("Join : \"%s\" \"%s\" \"%s\" ", callsign.c_str(), room.c_str(), comment.c_str());
}

bool JoinMessage::Write(ByteSink& out) const {
  FieldWriter io(out);
  return WriteCommand(out) && Fields(io, *this);
}

bool VersionMessage::Read(ByteSource& in, int& error) {
  volumeSerial = 0;
  if (!ReceiveI32(in, version, error)) return false;
  if (m_Command == kCmdVersionHd && version >= kFirstVersionWithHd) return ReceiveU32(in, volumeSerial, error);
  return true;
}

std::string VersionMessage::Describe() const {
  return StrFormat("Version %d - HD = %d", version, static_cast<int>(volumeSerial));
}

bool VersionMessage::Write(ByteSink& out) const {
  if (!WriteCommand(out) || !SendI32(out, version)) return false;
  return m_Command != kCmdVersionHd || SendU32(out, volumeSerial);
}

bool SoundMessage::Read(ByteSource& in, int& error) {
  if (m_Command == kCmdSilence) return true;
  return ReceiveExact(in, m_Payload.data(), m_Payload.size(), error);
}

std::string SoundMessage::Describe() const {
  if (m_Command == kCmdSilence) return "Silence";
  if (m_Command == kCmdSound) return "Sound";
  return ErrorText();
}

bool SoundMessage::Write(ByteSink& out) const {
  if (!WriteCommand(out)) return false;
  return m_Command == kCmdSilence || SendBytes(out, m_Payload.data(), m_Payload.size());
}

std::unique_ptr<Msg> MakeMessage(uint8_t command) {
  std::unique_ptr<Msg> msg;
  switch (command) {
    case kCmdSound:
    case kCmdSilence: msg = std::make_unique<SoundMessage>(); break;
    case kCmdJoin:
    case kCmdJoinWithPassword: msg = std::make_unique<JoinMessage>(); break;
    case kCmdRoomList: msg = std::make_unique<RoomListMessage>(); break;
    case kCmdTalking: msg = std::make_unique<TalkingMessage>(); break;
    case kCmdVersion:
    case kCmdVersionHd: msg = std::make_unique<VersionMessage>(); break;
    case kCmdText: msg = std::make_unique<TextMessage>(); break;
    case kCmdAdminRequest: msg = std::make_unique<AdminRequestMessage>(); break;
    case kCmdAdminNotify: msg = std::make_unique<AdminNotifyMessage>(); break;
    case kCmdListRestrictions: msg = std::make_unique<ListRestrictionsMessage>(); break;
    case kCmdAddRestriction: msg = std::make_unique<AddRestrictionMessage>(); break;
    case kCmdRemoveRestriction: msg = std::make_unique<RemoveRestrictionMessage>(); break;
    case kCmdActiveRooms: msg = std::make_unique<ActiveRoomsMessage>(); break;
    case kCmdOptUserList: msg = std::make_unique<OptUserListMessage>(); break;
    case kCmdRoomListToWebServer: msg = std::make_unique<RoomListToWebServerMessage>(); break;
    case kCmdConnectToWebServer: msg = std::make_unique<ConnectToWebServerMessage>(); break;
    case kCmdWebServerToClient: msg = std::make_unique<WebServerToClientMessage>(); break;
    case kCmdNull:
    case kCmdBye:
    case kCmdSendId:
    case kCmdCourtesy:
    case kCmdIdleId:
    case kCmdPing:
    case kCmdEndTx:
    case kCmdGetRestrict: msg = std::make_unique<Msg>(); break;
    default: return nullptr;
  }
  msg->SetCommand(command);
  return msg;
}

std::string Encode(const Msg& msg) {
  ByteSink sink;
  if (!msg.Write(sink)) return {};
  return sink.Bytes();
}

bool SendMessage(int sock, const Msg& msg, const StopFlag* stop) {
  ByteSink sink;
  return msg.Write(sink) && SendAll(sock, sink.Bytes().data(), sink.Bytes().size(), stop);
}

std::unique_ptr<Msg> ReadMessage(ByteSource& in, int& error) {
  in.StartMessage();
  uint8_t command = 0;
  if (!ReceiveU8(in, command, error)) return nullptr;
  auto msg = MakeMessage(command);
  if (!msg) {
    error = kErrUnknownCommand;
    return nullptr;
  }
  if (!msg->Read(in, error)) return nullptr;
  OLVEK_TRACE("%s\n", msg->Describe().c_str());
  return msg;
}

}  // namespace olvek
