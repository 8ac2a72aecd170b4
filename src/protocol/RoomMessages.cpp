/*
 * Reads and writes the bodies of the talking, text, station-list, active-room and optimised
 * user-list messages. A text list travels as an i32 count followed by that many texts. The station
 * list sends its count once, then every callsign, then every comment. Reads clear their lists
 * first, so a reused object holds only the latest message.
 */
#include "protocol/RoomMessages.h"

#include "protocol/ChangeLists.h"
#include "core/Trace.h"

namespace olvek {
namespace {

// Appends as the texts arrive; a count of zero or below reads nothing.
Status ReadTexts(ByteSource& in, int32_t count, std::vector<std::string>& out) {
  for (int32_t i = 0; i < count; ++i) {
    // Each text is first counted with the source's CountEntry, and a failure there ends the read
    // before the text is taken.
    if (Status counted = in.CountEntry(); !counted) return counted;
    std::string text;
    if (Status read = ReceiveString(in, text); !read) return read;
    // On a failure, the texts already read stay appended.
    out.push_back(std::move(text));
  }
  return {};
}

Status WriteTexts(ByteSink& out, const std::vector<std::string>& texts) {
  for (const auto& t : texts)
    if (Status written = SendString(out, t); !written) return written;
  return {};
}

}  // namespace

Status TalkingMessage::Read(ByteSource& in) { return ReceiveString(in, callsign); }
std::string TalkingMessage::Describe() const {
  if (m_Command != kCmdTalking) return ErrorText();
  return StrFormat("Talking : \"%s\" ", callsign.c_str());
}
Status TalkingMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return SendString(out, callsign);
}

Status TextMessage::Read(ByteSource& in) { return ReceiveString(in, text); }
std::string TextMessage::Describe() const {
  if (m_Command != kCmdText) return ErrorText();
  return StrFormat("Text : \"%s\" ", text.c_str());
}
Status TextMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return SendString(out, text);
}

Status RoomListMessage::Read(ByteSource& in) {
  callsigns.clear();
  comments.clear();
  int32_t count = 0;
  if (Status read = ReceiveI32(in, count); !read) return read;
  if (Status read = ReadTexts(in, count, callsigns); !read) return read;
  // The one count serves both lists. All callsigns come before any comment.
  return ReadTexts(in, count, comments);
}
std::string RoomListMessage::Describe() const {
  return StrFormat("RoomList %d entries", static_cast<int>(callsigns.size()));
}
Status RoomListMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  // The count comes from callsigns alone. Comments beyond it are not sent, and a missing one goes
  // out as an empty text.
  SendI32(out, static_cast<int32_t>(callsigns.size()));
  if (Status written = WriteTexts(out, callsigns); !written) return written;
  // Exactly one comment per callsign, so a reader finds the next message.
  for (size_t i = 0; i < callsigns.size(); ++i)
    if (Status written = SendString(out, i < comments.size() ? comments[i] : std::string()); !written)
      return written;
  return {};
}

Status ActiveRoomsMessage::Read(ByteSource& in) {
  rooms.clear();
  int32_t count = 0;
  if (Status read = ReceiveI32(in, count); !read) return read;
  return ReadTexts(in, count, rooms);
}
std::string ActiveRoomsMessage::Describe() const {
  return StrFormat("ActiveRooms %d entries", static_cast<int>(rooms.size()));
}
Status ActiveRoomsMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  SendI32(out, static_cast<int32_t>(rooms.size()));
  return WriteTexts(out, rooms);
}

// The update is absent after a count of 0 or a failed read.
Status OptUserListMessage::Read(ByteSource& in) { return OptionalListBody<UserListUpdate>::Read(in, update); }
std::string OptUserListMessage::Describe() const {
  // The size shown is update->Size(), or 0 without an update.
  return StrFormat("Opt User List Message %d bytes", update ? static_cast<int>(update->Size()) : 0);
}
Status OptUserListMessage::Write(ByteSink& out) const {
  return OptionalListBody<UserListUpdate>::Write(out, m_Command, update);
}

}  // namespace olvek
