// The operator interface without a display: message boxes become log lines
// with their exact texts, questions are answered No, and control states are
// kept in memory.
#pragma once

#include <string>
#include <vector>

#include "gateway/OperatorInterface.h"
#include "platform/Log.h"

namespace olvek {

class HeadlessOperator : public OperatorInterface {
 public:
  explicit HeadlessOperator(Log& log) : m_Log(log) {}

  void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) override;
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override;
  void ShowStations(const std::vector<Station>& stations, int talker, bool gatewayTalks) override;
  void ShowStatistics(const std::vector<std::string>& lines) override;
  void ShowStatus(const std::string& text) override;
  void ShowRooms(const std::vector<std::string>& rooms, const std::string& current) override;
  void SetLamp(int red, int green, int blue) override;
  void SetCaption(const std::string& caption) override { m_Caption = caption; }
  void SetOnline(bool online) override { m_Online = online; }
  void SetPushToTalkActive(bool active) override { m_PushToTalk = active; }
  void ShowDtmfDigits(const std::string&) override {}  // each digit is logged as it comes
  void ShowVoxBox(bool) override {}
  void ShowIdleCountdown(int, int) override {}
  void Event(const std::string& line) override { m_Log.Line(line); }

  bool Online() const { return m_Online; }


 private:
  Log& m_Log;
  std::vector<Station> m_Stations;
  std::vector<std::string> m_Rooms;
  std::string m_Caption;
  bool m_Online = false;
  bool m_PushToTalk = false;
  int m_Lamp[3] = {0, 0, 0};
};

}  // namespace olvek
