// The administrator's session: log-on, station statistics and restrictions.
#pragma once

#include <string>
#include <vector>

#include "protocol/Msg.h"
#include "protocol/Fields.h"
#include "protocol/RestrictedUserInfo.h"

namespace olvek {

class AdminRequestMessage : public Msg {
 public:
  AdminRequestMessage() : Msg(kCmdAdminRequest) {}
  const char* ClassName() const override { return "CAdminRequestMessage"; }
  Status Read(ByteSource& in) override;
  // The text is the administrator password: the description masks it.
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::string text;
};

// One station's statistics in an admin notification.
class AdminUserStuff {
 public:
  const char* ClassName() const { return "CAdminUserStuff"; }
  Status Read(ByteSource& in);
  Status Write(ByteSink& out) const;
  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& s) {
    return io.Text(s.callsign) && io.Text(s.room) && io.Flag(s.transmitting) && io.I32(s.version) &&
           io.I32(s.queueIn) && io.I32(s.queueOut) && io.I32(s.ping) && io.U32(s.received) &&
           io.U32(s.transmitted);
  }
  // One line of the main list. `room` holds the previous line's room on entry
  // (empty for the first line) and this record's room on return, so a run of
  // equal rooms names the room on its first line only.
  std::string StatisticsLine(std::string& room) const;
  static std::string VersionText(int32_t version);

  std::string callsign;
  std::string room;
  bool transmitting = false;
  int32_t version = 0;
  int32_t queueIn = 0;
  int32_t queueOut = 0;
  int32_t ping = 0;
  uint32_t received = 0;
  uint32_t transmitted = 0;
};

class AdminNotifyMessage : public Msg {
 public:
  AdminNotifyMessage() : Msg(kCmdAdminNotify) {}
  const char* ClassName() const override { return "CAdminNotifyMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::vector<AdminUserStuff> users;
};

class ListRestrictionsMessage : public Msg {
 public:
  ListRestrictionsMessage() : Msg(kCmdListRestrictions) {}
  const char* ClassName() const override { return "CListRestrictionsMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  std::vector<RestrictedUserInfo> restrictions;
};

// Commands 18 and 19 carry one record; they differ only in command and name.
class RestrictionRequestMessage : public Msg {
 public:
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  RestrictedUserInfo record;

 protected:
  RestrictionRequestMessage(uint8_t command, const char* name)
      : Msg(command), m_OwnCommand(command), m_Name(name) {}

 private:
  uint8_t m_OwnCommand;
  const char* m_Name;
};

class AddRestrictionMessage : public RestrictionRequestMessage {
 public:
  AddRestrictionMessage() : RestrictionRequestMessage(kCmdAddRestriction, "Add Restriction Message") {}
  const char* ClassName() const override { return "CAddRestrictionMessage"; }
};

class RemoveRestrictionMessage : public RestrictionRequestMessage {
 public:
  RemoveRestrictionMessage()
      : RestrictionRequestMessage(kCmdRemoveRestriction, "Remove Restriction Message") {}
  const char* ClassName() const override { return "CRemoveRestrictionMessage"; }
};

}  // namespace olvek
