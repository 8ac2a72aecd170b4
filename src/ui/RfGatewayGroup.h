// The "RF Gateway Settings" group: dial-up, auto-reconnect, VOX (read
// "Mute" where a squelch line opens the gate), ALC, the squelch settling
// time, the rig keying dialog and the transmit lamp.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

#include "ui/ColorButton.h"
#include "ui/StatusPanel.h"

namespace olvek {

class RfGatewayGroup : public StatusPanel {
 public:
  // `rigKeying` runs the rig keying dialog.
  RfGatewayGroup(PanelContext context, std::function<void()> rigKeying);

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

  QCheckBox* AutoLevelBox() const { return m_AutoLevel; }
  ColorButton* Lamp() const { return m_Lamp; }

 private:
  QCheckBox* m_DialUp;
  QCheckBox* m_Reconnect;
  QCheckBox* m_Vox;
  QCheckBox* m_AutoLevel;
  QLineEdit* m_SquelchSettling;
  ColorButton* m_Lamp;
};

}  // namespace olvek
