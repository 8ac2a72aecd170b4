/*
 * Reads, writes and describes the message bodies, and maps a command byte to the class that holds
 * it. A read takes the command byte first, through ReadCommand, which also starts the source's
 * per-message limits. It then fills a message made by MakeMessage: a fresh one in ReadMessage, or
 * the one kept for that command in MessageReader. Encode and SendMessage build the whole message
 * in a ByteSink first, then return its bytes or send them.
 */
#include "protocol/Msg.h"

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "core/Trace.h"
#include "protocol/WebServerMessages.h"

namespace olvek {

// The plain Msg carries no body, so the commands mapped to it (Null, Bye, Ping and the rest) are
// the command byte alone.
Status Msg::Read(ByteSource&) { return {}; }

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
    // Any other command on a plain Msg is described as an error, e.g. "Error CMsg with Command 5".
    default: return ErrorText();
  }
}

Status Msg::Write(ByteSink& out) const {
  WriteCommand(out);
  return {};
}

std::string Msg::ErrorText() const {
  return StrFormat("Error %s with Command %d", ClassName(), m_Command);
}

Status JoinMessage::Read(ByteSource& in) {
  // Fields reads the password only for command 26. Clearing it first keeps a reused object read as
  // command 4 from showing an earlier password.
  serverPassword.clear();
  FieldReader io(in);
  return io.Outcome(Fields(io, *this));
}

std::string JoinMessage::Describe() const {
  if (m_Command != kCmdJoin && m_Command != kCmdJoinWithPassword) return ErrorText();
  return StrFormat("Join : \"%s\" \"%s\" \"%s\" ", callsign.c_str(), room.c_str(), comment.c_str());
}

Status JoinMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  FieldWriter io(out);
  return io.Outcome(Fields(io, *this));
}

Status VersionMessage::Read(ByteSource& in) {
  // Zeroed first, because the serial is read only for command 21 with a version of at least 108.
  // For example, command 21 with version 107 reads the version alone.
  volumeSerial = 0;
  if (Status read = ReceiveI32(in, version); !read) return read;
  if (m_Command == kCmdVersionHd && version >= kFirstVersionWithHd) return ReceiveU32(in, volumeSerial);
  return {};
}

std::string VersionMessage::Describe() const {
  return StrFormat("Version %d - HD = %d", version, static_cast<int>(volumeSerial));
}

Status VersionMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  SendI32(out, version);
  if (m_Command == kCmdVersionHd) SendU32(out, volumeSerial);
  return {};
}

Status SoundMessage::Read(ByteSource& in) {
  // Silence has no body and leaves the payload as it was. Sound reads exactly payload.size() bytes
  // or fails.
  if (m_Command == kCmdSilence) return {};
  return ReceiveExact(in, payload.data(), payload.size());
}

std::string SoundMessage::Describe() const {
  if (m_Command == kCmdSilence) return "Silence";
  if (m_Command == kCmdSound) return "Sound";
  return ErrorText();
}

Status SoundMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  if (m_Command != kCmdSilence) SendBytes(out, payload.data(), payload.size());
  return {};
}

// The command is set after construction, so a class that serves two commands (sound and silence,
// join with or without password, version with or without HD) knows which one it holds.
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
    // Every command from 0 to kLastCommand has a case. Since ReadCommand refuses anything higher,
    // the readers below never get nullptr.
    default: return nullptr;
  }
  msg->SetCommand(command);
  return msg;
}

// A message that writes nothing, such as an OptUserList without an update, encodes as an empty
// string.
Result<std::string> Encode(const Msg& msg) {
  ByteSink sink;
  if (Status written = msg.Write(sink); !written) return written.Failure();
  return std::move(sink).TakeBytes();
}

Status SendMessage(int sock, const Msg& msg, const StopFlag* stop) {
  ByteSink sink;
  // The message is built in full before sending, so a write failure sends no partial message.
  if (Status written = msg.Write(sink); !written) return written;
  return SendAll(sock, sink.Bytes().data(), sink.Bytes().size(), stop);
}

namespace {

// Failures are made apart from the reading path, which stays short.
[[gnu::cold]] Error UnknownCommand(uint8_t command) {
  return Error{kErrUnknownCommand, StrFormat("unknown command %d", command)};
}

// The next message's command byte, one the table knows; its limits count
// from here.
Status ReadCommand(ByteSource& in, uint8_t& command) {
  // Started before the command byte, so that byte counts toward the message's limits.
  in.StartMessage();
  if (const unsigned char* at = in.TakeAtHand(1))
    command = *at;
  else if (Status read = ReceiveU8(in, command); !read)
    return read;
  if (command > kLastCommand) return UnknownCommand(command);
  return {};
}

Status ReadBody(ByteSource& in, Msg& msg) {
  if (Status read = msg.Read(in); !read) return read;
  // Traced only after a successful read, so a half-read message is never described.
  OLVEK_TRACE("%s\n", msg.Describe().c_str());
  return {};
}

}  // namespace

Result<std::unique_ptr<Msg>> ReadMessage(ByteSource& in) {
  uint8_t command = 0;
  if (Status read = ReadCommand(in, command); !read) return read.Failure();
  auto msg = MakeMessage(command);
  if (Status read = ReadBody(in, *msg); !read) return read.Failure();
  return msg;
}

Result<Msg*> MessageReader::Next() {
  // Released first: the large message handed out by the previous call is no longer valid.
  m_Large.reset();
  uint8_t command = 0;
  if (Status read = ReadCommand(m_In, command); !read) return read.Failure();
  // Indexing by command is in range because ReadCommand caps it at kLastCommand, and the array has
  // kLastCommand + 1 slots.
  auto& msg = m_Messages[command];
  if (!msg) msg = MakeMessage(command);
  if (Status read = ReadBody(m_In, *msg); !read) {
    // A failed read drops the kept object, so a half-filled message is never reused. The next
    // message of this command is made afresh.
    msg.reset();
    return read.Failure();
  }
  // A message of up to 16 KiB stays in its slot for reuse. A larger one moves to m_Large, which
  // leaves the slot empty, and it is freed at the next call.
  if (m_In.MessageBytes() <= kKeptMessageBytes) return msg.get();
  m_Large = std::move(msg);
  return m_Large.get();
}

}  // namespace olvek
