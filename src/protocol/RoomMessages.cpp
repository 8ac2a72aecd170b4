#include "protocol/RoomMessages.h"

#include "protocol/ChangeLists.h"
#include "protocol/Trace.h"

namespace olvek {
namespace {

// Appends as the texts arrive; a count of zero or below reads nothing.
bool ReadTexts(int sock, const StopFlag& stop, int32_t count, std::vector<std::string>& out, int& error) {
  for (int32_t i = 0; i < count; ++i) {
    std::string text;
    if (!ReceiveString(sock, stop, text, error)) return false;
    out.push_back(std::move(text));
  }
  return true;
}

bool WriteTexts(int sock, const StopFlag& stop, const std::vector<std::string>& texts) {
  for (const auto& t : texts)
    if (!SendString(sock, stop, t)) return false;
  return true;
}

}  // namespace

bool CTalkingMessage::Read(int sock, const StopFlag& stop, int& error) {
  return ReceiveString(sock, stop, callsign, error);
}
std::string CTalkingMessage::Describe() const {
  if (m_Command != kCmdTalking) return ErrorText();
  return StrFormat("Talking : \"%s\" ", callsign.c_str());
}
bool CTalkingMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && SendString(sock, stop, callsign);
}

bool CTextMessage::Read(int sock, const StopFlag& stop, int& error) {
  return ReceiveString(sock, stop, text, error);
}
std::string CTextMessage::Describe() const {
  if (m_Command != kCmdText) return ErrorText();
  return StrFormat("Text : \"%s\" ", text.c_str());
}
bool CTextMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && SendString(sock, stop, text);
}

bool CRoomListMessage::Read(int sock, const StopFlag& stop, int& error) {
  callsigns.clear();
  comments.clear();
  int32_t count = 0;
  return ReceiveI32(sock, stop, count, error) && ReadTexts(sock, stop, count, callsigns, error) &&
         ReadTexts(sock, stop, count, comments, error);
}
std::string CRoomListMessage::Describe() const {
  return StrFormat("RoomList %d entries", static_cast<int>(callsigns.size()));
}
bool CRoomListMessage::Write(int sock, const StopFlag& stop) const {
  if (!WriteCommand(sock, stop) || !SendI32(sock, stop, static_cast<int32_t>(callsigns.size())) ||
      !WriteTexts(sock, stop, callsigns))
    return false;
  // Exactly one comment per callsign, so a reader finds the next message.
  for (size_t i = 0; i < callsigns.size(); ++i)
    if (!SendString(sock, stop, i < comments.size() ? comments[i] : std::string())) return false;
  return true;
}

bool CActiveRoomsMessage::Read(int sock, const StopFlag& stop, int& error) {
  rooms.clear();
  int32_t count = 0;
  return ReceiveI32(sock, stop, count, error) && ReadTexts(sock, stop, count, rooms, error);
}
std::string CActiveRoomsMessage::Describe() const {
  return StrFormat("ActiveRooms %d entries", static_cast<int>(rooms.size()));
}
bool CActiveRoomsMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && SendI32(sock, stop, static_cast<int32_t>(rooms.size())) &&
         WriteTexts(sock, stop, rooms);
}

bool COptUserListMessage::Read(int sock, const StopFlag& stop, int& error) {
  int32_t count = 0;
  if (!ReceiveI32(sock, stop, count, error)) return false;
  update.reset();
  if (count == 0) return true;
  update.emplace();
  if (!ReadUserChanges(sock, stop, count, *update, error)) {
    update.reset();
    return false;
  }
  return true;
}
std::string COptUserListMessage::Describe() const {
  return StrFormat("Opt User List Message %d bytes", update ? static_cast<int>(update->Size()) : 0);
}
bool COptUserListMessage::Write(int sock, const StopFlag& stop) const {
  if (!update) return true;
  return WriteCommand(sock, stop) && SendI32(sock, stop, static_cast<int32_t>(update->changes.size())) &&
         WriteUserChanges(sock, stop, *update);
}

}  // namespace olvek
