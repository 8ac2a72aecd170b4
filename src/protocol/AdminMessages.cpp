#include "protocol/AdminMessages.h"

#include "protocol/Trace.h"

namespace olvek {
namespace {

template <typename Record>
bool ReadRecords(int sock, const StopFlag& stop, std::vector<Record>& out, int& error) {
  out.clear();
  int32_t count = 0;
  if (!ReceiveI32(sock, stop, count, error)) return false;
  for (int32_t i = 0; i < count; ++i) {
    Record record;
    if (!record.Read(sock, stop, error)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

template <typename Record>
bool WriteRecords(int sock, const StopFlag& stop, const std::vector<Record>& records) {
  if (!SendI32(sock, stop, static_cast<int32_t>(records.size()))) return false;
  for (const auto& r : records)
    if (!r.Write(sock, stop)) return false;
  return true;
}

}  // namespace

bool CAdminRequestMessage::Read(int sock, const StopFlag& stop, int& error) {
  return ReceiveString(sock, stop, text, error);
}
std::string CAdminRequestMessage::Describe() const {
  if (m_Command != kCmdAdminRequest) return ErrorText();
  // A fixed mask, so that neither the password nor its length reaches a log.
  return "Admin Request : \"********\" ";
}
bool CAdminRequestMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && SendString(sock, stop, text);
}

bool CAdminUserStuff::Read(int sock, const StopFlag& stop, int& error) {
  uint8_t tx = 0;
  if (!ReceiveString(sock, stop, callsign, error) || !ReceiveString(sock, stop, room, error) ||
      !ReceiveU8(sock, stop, tx, error) || !ReceiveI32(sock, stop, version, error) ||
      !ReceiveI32(sock, stop, queueIn, error) || !ReceiveI32(sock, stop, queueOut, error) ||
      !ReceiveI32(sock, stop, ping, error) || !ReceiveU32(sock, stop, received, error) ||
      !ReceiveU32(sock, stop, transmitted, error))
    return false;
  transmitting = tx != 0;
  return true;
}

bool CAdminUserStuff::Write(int sock, const StopFlag& stop) const {
  return SendString(sock, stop, callsign) && SendString(sock, stop, room) &&
         SendU8(sock, stop, transmitting ? 1 : 0) && SendI32(sock, stop, version) &&
         SendI32(sock, stop, queueIn) && SendI32(sock, stop, queueOut) && SendI32(sock, stop, ping) &&
         SendU32(sock, stop, received) && SendU32(sock, stop, transmitted);
}

std::string CAdminUserStuff::VersionText(int32_t version) {
  if (version == 0) return "1.01";
  if (version == 1) return "1.02-1.05";
  return StrFormat("%d.%02d", version / 100, version % 100);
}

std::string CAdminUserStuff::StatisticsLine(std::string& previousRoom) const {
  const std::string shownRoom = room == previousRoom ? std::string() : room;
  const std::string pingText = ping == 0 ? std::string("????") : StrFormat("%4d", ping);
  previousRoom = room;
  return StrFormat("%-10s %-10s %s Q(O=%d/I=%d) P=%sms Tx=%u,Rx=%u V=%s", shownRoom.c_str(),
                   callsign.c_str(), transmitting ? "Tx" : "  ", queueOut, queueIn, pingText.c_str(),
                   transmitted, received, VersionText(version).c_str());
}

bool CAdminNotifyMessage::Read(int sock, const StopFlag& stop, int& error) {
  return ReadRecords(sock, stop, users, error);
}
std::string CAdminNotifyMessage::Describe() const {
  return m_Command == kCmdAdminNotify ? std::string("Admin Notify") : ErrorText();
}
bool CAdminNotifyMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && WriteRecords(sock, stop, users);
}

bool CListRestrictionsMessage::Read(int sock, const StopFlag& stop, int& error) {
  return ReadRecords(sock, stop, restrictions, error);
}
std::string CListRestrictionsMessage::Describe() const {
  if (m_Command != kCmdListRestrictions) return ErrorText();
  return StrFormat("List Restrictions Message %d users", static_cast<int>(restrictions.size()));
}
bool CListRestrictionsMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && WriteRecords(sock, stop, restrictions);
}

bool CRestrictionRequestMessage::Read(int sock, const StopFlag& stop, int& error) {
  return record.Read(sock, stop, error);
}
std::string CRestrictionRequestMessage::Describe() const {
  return m_Command == m_OwnCommand ? std::string(m_Name) : ErrorText();
}
bool CRestrictionRequestMessage::Write(int sock, const StopFlag& stop) const {
  return WriteCommand(sock, stop) && record.Write(sock, stop);
}

}  // namespace olvek
