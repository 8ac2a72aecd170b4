#include "ui/RfGatewayGroup.h"

#include <QFormLayout>
#include <QGridLayout>

#include "ui/Controls.h"

namespace olvek {

RfGatewayGroup::RfGatewayGroup(PanelContext context, std::function<void()> rigKeying)
    : StatusPanel(Text("RF Gateway Settings"), std::move(context)) {
  m_DialUp = CheckBox("Dial-up to Internet on Connect");
  m_Reconnect = CheckBox("Auto-Reconnect");
  m_Vox = CheckBox("Vox");
  m_AutoLevel = CheckBox("ALC");
  auto* form = new QFormLayout;
  m_SquelchSettling = LabelledEdit(form, "Squelch Settling (ms)");
  auto* rig = Button("Rig Keying");
  m_Lamp = new ColorButton(Text("Transmitter"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_DialUp, 0, 0, 1, 2);
  grid->addWidget(m_Reconnect, 1, 0);
  grid->addWidget(m_Vox, 1, 1);
  grid->addWidget(m_AutoLevel, 2, 0);
  grid->addLayout(form, 3, 0, 1, 2);
  grid->addWidget(rig, 4, 0);
  grid->addWidget(m_Lamp, 4, 1, Qt::AlignCenter);

  for (QCheckBox* box : {m_DialUp, m_Reconnect, m_AutoLevel})
    connect(box, &QCheckBox::clicked, this, [this] { Edited(); });
  connect(m_SquelchSettling, &QLineEdit::textEdited, this, [this] { Edited(); });
  ShowsField(&ControlValues::squelchSettlingMs, m_SquelchSettling);
  connect(m_Vox, &QCheckBox::clicked, this, [this](bool on) { Commands().SetVoxEnabled(on); });
  connect(rig, &QPushButton::clicked, this, [rigKeying = std::move(rigKeying)] { rigKeying(); });
}

void RfGatewayGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    ShowChecked(m_DialUp, status.controls.dialUp);
    ShowChecked(m_Reconnect, status.controls.reconnect);
    ShowChecked(m_AutoLevel, status.controls.autoLevel);
    ShowText(m_SquelchSettling, status.controls.squelchSettlingMs);
  }
  if (aspects & kAspectRepeater) ShowChecked(m_Vox, status.voxBoxShown);
  if (aspects & kAspectRadio) {
    const QString vox = Text(status.squelchLine ? "Mute" : "Vox");
    m_Vox->setText(vox);
    m_Vox->setAccessibleName(vox);
    m_Lamp->SetColour(status.lostDevices.empty() ? QColor(status.lamp.red, status.lamp.green, status.lamp.blue)
                                                 : ColorButton::Fault());
  }
}

void RfGatewayGroup::Read(ControlValues& controls) const {
  controls.dialUp = m_DialUp->isChecked();
  controls.reconnect = m_Reconnect->isChecked();
  controls.autoLevel = m_AutoLevel->isChecked();
  controls.squelchSettlingMs = Value(m_SquelchSettling);
}

}  // namespace olvek
