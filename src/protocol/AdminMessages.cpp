#include "protocol/AdminMessages.h"

#include "core/Trace.h"

namespace olvek {
namespace {

template <typename Record>
bool ReadRecords(ByteSource& in, std::vector<Record>& out, int& error) {
  out.clear();
  int32_t count = 0;
  if (!ReceiveI32(in, count, error)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (!in.CountEntry(error)) return false;
    Record record;
    if (!record.Read(in, error)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

template <typename Record>
bool WriteRecords(ByteSink& out, const std::vector<Record>& records) {
  if (!SendI32(out, static_cast<int32_t>(records.size()))) return false;
  for (const auto& r : records)
    if (!r.Write(out)) return false;
  return true;
}

}  // namespace

bool AdminRequestMessage::Read(ByteSource& in, int& error) {
  return ReceiveString(in, text, error);
}
std::string AdminRequestMessage::Describe() const {
  if (m_Command != kCmdAdminRequest) return ErrorText();
  // A fixed mask, so that neither the password nor its length reaches a log.
  return "Admin Request : \"********\" ";
}
bool AdminRequestMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && SendString(out, text);
}

bool AdminUserStuff::Read(ByteSource& in, int& error) {
  FieldReader io(in, error);
  return Fields(io, *this);
}

bool AdminUserStuff::Write(ByteSink& out) const {
  FieldWriter io(out);
  return Fields(io, *this);
}

std::string AdminUserStuff::VersionText(int32_t version) {
  if (version == 0) return "1.01";
  if (version == 1) return "1.02-1.05";
  return StrFormat("%d.%02d", version / 100, version % 100);
}

std::string AdminUserStuff::StatisticsLine(std::string& previousRoom) const {
  const std::string shownRoom = room == previousRoom ? std::string() : room;
  const std::string pingText = ping == 0 ? std::string("????") : StrFormat("%4d", ping);
  previousRoom = room;
  return StrFormat("%-10s %-10s %s Q(O=%d/I=%d) P=%sms Tx=%u,Rx=%u V=%s", shownRoom.c_str(),
                   callsign.c_str(), transmitting ? "Tx" : "  ", queueOut, queueIn, pingText.c_str(),
                   transmitted, received, VersionText(version).c_str());
}

bool AdminNotifyMessage::Read(ByteSource& in, int& error) {
  return ReadRecords(in, users, error);
}
std::string AdminNotifyMessage::Describe() const {
  return m_Command == kCmdAdminNotify ? std::string("Admin Notify") : ErrorText();
}
bool AdminNotifyMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && WriteRecords(out, users);
}

bool ListRestrictionsMessage::Read(ByteSource& in, int& error) {
  return ReadRecords(in, restrictions, error);
}
std::string ListRestrictionsMessage::Describe() const {
  if (m_Command != kCmdListRestrictions) return ErrorText();
  return StrFormat("List Restrictions Message %d users", static_cast<int>(restrictions.size()));
}
bool ListRestrictionsMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && WriteRecords(out, restrictions);
}

bool RestrictionRequestMessage::Read(ByteSource& in, int& error) {
  return record.Read(in, error);
}
std::string RestrictionRequestMessage::Describe() const {
  return m_Command == m_OwnCommand ? std::string(m_Name) : ErrorText();
}
bool RestrictionRequestMessage::Write(ByteSink& out) const {
  return WriteCommand(out) && record.Write(out);
}

}  // namespace olvek
