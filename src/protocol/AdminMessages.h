// The administrator's session: log-on, station statistics and restrictions.
#pragma once

#include <string>
#include <vector>

#include "protocol/Msg.h"
#include "protocol/RestrictedUserInfo.h"

namespace olvek {

class CAdminRequestMessage : public CMsg {
 public:
  CAdminRequestMessage() : CMsg(kCmdAdminRequest) {}
  const char* ClassName() const override { return "CAdminRequestMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  // The text is the administrator password: the description masks it.
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::string text;
};

// One station's statistics in an admin notification.
class CAdminUserStuff {
 public:
  virtual ~CAdminUserStuff() = default;
  const char* ClassName() const { return "CAdminUserStuff"; }
  bool Read(int sock, const StopFlag& stop, int& error);
  bool Write(int sock, const StopFlag& stop) const;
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

class CAdminNotifyMessage : public CMsg {
 public:
  CAdminNotifyMessage() : CMsg(kCmdAdminNotify) {}
  const char* ClassName() const override { return "CAdminNotifyMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::vector<CAdminUserStuff> users;
};

class CListRestrictionsMessage : public CMsg {
 public:
  CListRestrictionsMessage() : CMsg(kCmdListRestrictions) {}
  const char* ClassName() const override { return "CListRestrictionsMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  std::vector<CRestrictedUserInfo> restrictions;
};

// Commands 18 and 19 carry one record; they differ only in command and name.
class CRestrictionRequestMessage : public CMsg {
 public:
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  CRestrictedUserInfo record;

 protected:
  CRestrictionRequestMessage(uint8_t command, const char* name)
      : CMsg(command), m_OwnCommand(command), m_Name(name) {}

 private:
  uint8_t m_OwnCommand;
  const char* m_Name;
};

class CAddRestrictionMessage : public CRestrictionRequestMessage {
 public:
  CAddRestrictionMessage() : CRestrictionRequestMessage(kCmdAddRestriction, "Add Restriction Message") {}
  const char* ClassName() const override { return "CAddRestrictionMessage"; }
};

class CRemoveRestrictionMessage : public CRestrictionRequestMessage {
 public:
  CRemoveRestrictionMessage()
      : CRestrictionRequestMessage(kCmdRemoveRestriction, "Remove Restriction Message") {}
  const char* ClassName() const override { return "CRemoveRestrictionMessage"; }
};

}  // namespace olvek
