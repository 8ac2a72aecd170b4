// The "CW / Voice Announcements" group: the Morse settings and the
// identification, the idle countdown, the DTMF digits as they arrive, the
// auto return and the DTMF command switch.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/StatusPanel.h"

namespace olvek {

class AnnouncementGroup : public StatusPanel {
 public:
  explicit AnnouncementGroup(PanelContext context);

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

  // "Next Tick (n) in s s"; empty before the first count while online. The
  // seconds count down to the moment the tick is due, as seen at `nowWallMs`.
  static QString IdleText(const GatewayStatus& status, int64_t nowWallMs);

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
  // The gateway publishes when the idle tick is due, not every second: the
  // label counts down by itself while it is shown.
  QTimer m_Countdown;
  GatewayStatus m_IdleShown;  // its idle fields as last shown
  AnnouncementSettings m_Announcements;  // as last shown, for the announcements dialog
};

}  // namespace olvek
