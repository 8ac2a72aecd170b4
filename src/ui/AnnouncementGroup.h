// The "CW / Voice Announcements" group: the Morse settings and the
// identification, the idle countdown, the DTMF digits as they arrive, the
// auto return and the DTMF command switch.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/StatusPanel.h"

namespace olvek {

class AnnouncementGroup : public StatusPanel {
 public:
  explicit AnnouncementGroup(PanelContext context);

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

  // "Next Tick (n) in s s"; empty before the first count while online.
  static QString IdleText(const GatewayStatus& status);

 private:
  QLineEdit* m_Speed;
  QLineEdit* m_Frequency;
  QLineEdit* m_Volume;
  QLineEdit* m_CourtesyText;
  QLineEdit* m_IdText;
  QCheckBox* m_CourtesyTones;
  QCheckBox* m_IdIfIdle;
  QCheckBox* m_ForceId;
  QCheckBox* m_DtmfOn;
  QLabel* m_Idle;
  QLabel* m_Digits;
  QLabel* m_AutoReturn;
  AnnouncementSettings m_Announcements;  // as last shown, for the announcements dialog
};

}  // namespace olvek
