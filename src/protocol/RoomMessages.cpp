#include "protocol/RoomMessages.h"

#include "protocol/ChangeLists.h"
#include "core/Trace.h"

namespace olvek {
namespace {

// Appends as the texts arrive; a count of zero or below reads nothing.
bool ReadTexts(ByteSource& in, int32_t count, std::vector<std::string>& out, int& error) {
  for (int32_t i = 0; i < count; ++i) {
    if (!in.CountEntry(error)) return false;
    std::string text;
    if (!ReceiveString(in, text, error)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool WriteTexts(ByteSink& out, const std::vector<std::string>& texts) {
  for (const auto& t : texts)
    if (!SendString(out, t)) return false;
  return true;
}

}  // namespace

bool TalkingMessage::Read(ByteSource& in, int& error) {
  return ReceiveString(in, callsign, error);
}
std::string TalkingMessage::Describe() const {
  if (m_Command != kCmdTalking) return ErrorText();
  return StrFormat("Talking : \"%s\" ", callsign.c_str());
}
bool TalkingMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && SendString(out, callsign);
}

bool TextMessage::Read(ByteSource& in, int& error) {
  return ReceiveString(in, text, error);
}
std::string TextMessage::Describe() const {
  if (m_Command != kCmdText) return ErrorText();
  return StrFormat("Text : \"%s\" ", text.c_str());
}
bool TextMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && SendString(out, text);
}

bool RoomListMessage::Read(ByteSource& in, int& error) {
  callsigns.clear();
  comments.clear();
  int32_t count = 0;
  return ReceiveI32(in, count, error) && ReadTexts(in, count, callsigns, error) &&
         ReadTexts(in, count, comments, error);
}
std::string RoomListMessage::Describe() const {
  return StrFormat("RoomList %d entries", static_cast<int>(callsigns.size()));
}
bool RoomListMessage::Write(ByteSink& out) const {
  if (!WriteCommand(out) || !SendI32(out, static_cast<int32_t>(callsigns.size())) ||
      !WriteTexts(out, callsigns))
    return false;
  // Exactly one comment per callsign, so a reader finds the next message.
  for (size_t i = 0; i < callsigns.size(); ++i)
    if (!SendString(out, i < comments.size() ? comments[i] : std::string())) return false;
  return true;
}

bool ActiveRoomsMessage::Read(ByteSource& in, int& error) {
  rooms.clear();
  int32_t count = 0;
  return ReceiveI32(in, count, error) && ReadTexts(in, count, rooms, error);
}
std::string ActiveRoomsMessage::Describe() const {
  return StrFormat("ActiveRooms %d entries", static_cast<int>(rooms.size()));
}
bool ActiveRoomsMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && SendI32(out, static_cast<int32_t>(rooms.size())) &&
         WriteTexts(out, rooms);
}

bool OptUserListMessage::Read(ByteSource& in, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(in, count, error)) return false;
  update.reset();
  if (count == 0) return true;
  update.emplace();
  if (!ReadUserChanges(in, count, *update, error)) {
    update.reset();
    return false;
  }
  return true;
}
std::string OptUserListMessage::Describe() const {
  return StrFormat("Opt User List Message %d bytes", update ? static_cast<int>(update->Size()) : 0);
}
bool OptUserListMessage::Write(ByteSink& out) const {
  if (!update) return true;
  return WriteCommand(out) && SendI32(out, static_cast<int32_t>(update->changes.size())) &&
         WriteUserChanges(out, *update);
}

}  // namespace olvek
