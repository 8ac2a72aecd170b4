/*
 * Reads and writes the admin messages' bodies and describes them for the log. Every Write puts the
 * command first and then the body. List bodies are a 32-bit count followed by that many records,
 * handled by ReadRecords and WriteRecords. Describe returns ErrorText when the held command is not
 * the class's own.
 */
#include "protocol/AdminMessages.h"

#include "core/Trace.h"

namespace olvek {
namespace {

template <typename Record>
Status ReadRecords(ByteSource& in, std::vector<Record>& out) {
  // Stops at the first failing entry, leaving the records read so far in out. A count of zero or
  // less gives an empty list.
  out.clear();
  int32_t count = 0;
  if (Status read = ReceiveI32(in, count); !read) return read;
  for (int32_t i = 0; i < count; ++i) {
    // CountEntry runs before each record, and its failure ends the read.
    if (Status counted = in.CountEntry(); !counted) return counted;
    Record record;
    if (Status read = record.Read(in); !read) return read;
    out.push_back(std::move(record));
  }
  return {};
}

template <typename Record>
Status WriteRecords(ByteSink& out, const std::vector<Record>& records) {
  // The count is the vector's size as a signed 32-bit number, matching what ReadRecords expects.
  SendI32(out, static_cast<int32_t>(records.size()));
  for (const auto& r : records)
    if (Status written = r.Write(out); !written) return written;
  return {};
}

}  // namespace

Status AdminRequestMessage::Read(ByteSource& in) { return ReceiveString(in, text); }
std::string AdminRequestMessage::Describe() const {
  if (m_Command != kCmdAdminRequest) return ErrorText();
  // A fixed mask, so that neither the password nor its length reaches a log.
  return "Admin Request : \"********\" ";
}
Status AdminRequestMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return SendString(out, text);
}

Status AdminUserStuff::Read(ByteSource& in) {
  FieldReader io(in);
  // Read and Write share one Fields list, so the order of fields on the wire stays the same in
  // both directions.
  return io.Outcome(Fields(io, *this));
}

Status AdminUserStuff::Write(ByteSink& out) const {
  FieldWriter io(out);
  return io.Outcome(Fields(io, *this));
}

std::string AdminUserStuff::VersionText(int32_t version) {
  // 0 and 1 name fixed releases; other values are hundredths, so 123 gives "1.23" and 205 gives
  // "2.05".
  if (version == 0) return "1.01";
  if (version == 1) return "1.02-1.05";
  return StrFormat("%d.%02d", version / 100, version % 100);
}

std::string AdminUserStuff::StatisticsLine(std::string& previousRoom) const {
  // A room equal to the previous line's room is shown blank.
  const std::string shownRoom = room == previousRoom ? std::string() : room;
  const std::string pingText = ping == 0 ? std::string("????") : StrFormat("%4d", ping);
  previousRoom = room;
  return StrFormat("%-10s %-10s %s Q(O=%d/I=%d) P=%sms Tx=%u,Rx=%u V=%s", shownRoom.c_str(),
                   callsign.c_str(), transmitting ? "Tx" : "  ", queueOut, queueIn, pingText.c_str(),
                   transmitted, received, VersionText(version).c_str());
}

Status AdminNotifyMessage::Read(ByteSource& in) { return ReadRecords(in, users); }
std::string AdminNotifyMessage::Describe() const {
  return m_Command == kCmdAdminNotify ? std::string("Admin Notify") : ErrorText();
}
Status AdminNotifyMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return WriteRecords(out, users);
}

Status ListRestrictionsMessage::Read(ByteSource& in) { return ReadRecords(in, restrictions); }
std::string ListRestrictionsMessage::Describe() const {
  if (m_Command != kCmdListRestrictions) return ErrorText();
  return StrFormat("List Restrictions Message %d users", static_cast<int>(restrictions.size()));
}
Status ListRestrictionsMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return WriteRecords(out, restrictions);
}

Status RestrictionRequestMessage::Read(ByteSource& in) { return record.Read(in); }
std::string RestrictionRequestMessage::Describe() const {
  // The name is the one fixed by the subclass, shown only while the command is still the
  // subclass's own.
  return m_Command == m_OwnCommand ? std::string(m_Name) : ErrorText();
}
Status RestrictionRequestMessage::Write(ByteSink& out) const {
  WriteCommand(out);
  return record.Write(out);
}

}  // namespace olvek
