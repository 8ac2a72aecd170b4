/*
 * Builds the "RF Gateway Settings" panel on StatusPanel. Show copies the parts of a GatewayStatus
 * picked by the aspect bits into the widgets, and Read copies four of the widgets back into
 * ControlValues. The Vox box reports a click at once through SetVoxEnabled instead of going
 * through Edited and Read.
 */
#include "ui/RfGatewayGroup.h"

#include <QFormLayout>
#include <QGridLayout>

#include "ui/Controls.h"

namespace olvek {

RfGatewayGroup::RfGatewayGroup(PanelContext context, std::function<void()> rigKeying)
    : StatusPanel(Text("RF Gateway Settings"), std::move(context)) {
  m_DialUp = Tip(CheckBox("Dial-up to Internet on Connect"),
                 "Checks the internet (and so brings up a dial-up link) before each connect");
  m_Reconnect = Tip(CheckBox("Auto-Reconnect"), "Connects again by itself, every 5 s, after the connection drops");
  m_Vox = CheckBox("Vox");
  m_AutoLevel = Tip(CheckBox("ALC"), "Turns the input volume down by itself while the input level is too high");
  auto* form = new QFormLayout;
  m_SquelchSettling = Tip(LabelledEdit(form, "Squelch Settling (ms)"),
                          "After the gateway's own transmission, how long an opening squelch is ignored, in ms");
  auto* rig = Tip(Button("Rig Keying"), "Sets how the transmitter is keyed and where the squelch comes from");
  m_Lamp = Tip(new ColorButton(Text("Transmitter")),
               "The transmitter: red while keyed, fading to grey while it waits for more to play, grey when "
               "released, amber while a device is away");

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_DialUp, 0, 0, 1, 2);
  grid->addWidget(m_Reconnect, 1, 0);
  grid->addWidget(m_Vox, 1, 1);
  grid->addWidget(m_AutoLevel, 2, 0);
  grid->addLayout(form, 3, 0, 1, 2);
  grid->addWidget(rig, 4, 0);
  grid->addWidget(m_Lamp, 4, 1, Qt::AlignCenter);

  // These connect to clicked and textEdited, which Qt emits only for the user's actions, so Show
  // setting the widgets from the status does not report them as edits.
  for (QCheckBox* box : {m_DialUp, m_Reconnect, m_AutoLevel})
    connect(box, &QCheckBox::clicked, this, [this] { Edited(); });
  connect(m_SquelchSettling, &QLineEdit::textEdited, this, [this] { Edited(); });
  ShowsField(&ControlValues::squelchSettlingMs, m_SquelchSettling);
  // Vox takes effect immediately as a command, and its checked state comes back through
  // voxBoxShown.
  connect(m_Vox, &QCheckBox::clicked, this, [this](bool on) { Commands().SetVoxEnabled(on); });
  // The dialog's callback is moved into the lambda, which the button's clicks then call.
  connect(rig, &QPushButton::clicked, this, [rigKeying = std::move(rigKeying)] { rigKeying(); });
}

void RfGatewayGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    ShowChecked(m_DialUp, status.controls.dialUp);
    ShowChecked(m_Reconnect, status.controls.reconnect);
    ShowChecked(m_AutoLevel, status.controls.autoLevel);
    ShowText(m_SquelchSettling, status.controls.squelchSettlingMs);
  }
  // The box shows voxBoxShown from the repeater aspect, not a control value.
  if (aspects & kAspectRepeater) ShowChecked(m_Vox, status.voxBoxShown);
  if (aspects & kAspectRadio) {
    // With a squelch line the same box is labelled "Mute", and its accessible name and tooltip
    // change with it.
    const QString vox = Text(status.squelchLine ? "Mute" : "Vox");
    m_Vox->setText(vox);
    m_Vox->setAccessibleName(vox);
    m_Vox->setToolTip(Text(status.squelchLine ? "Mutes what the receiver hears: while ticked nothing goes to the room"
                                              : "Sends what the receiver hears to the room whenever its level opens "
                                                "the VOX gate"));
    // Any lost device overrides the lamp's colour with the fault colour.
    m_Lamp->SetColour(status.lostDevices.empty() ? QColor(status.lamp.red, status.lamp.green, status.lamp.blue)
                                                 : ColorButton::Fault());
  }
}

// Vox is left out here because its click already sent it.
void RfGatewayGroup::Read(ControlValues& controls) const {
  controls.dialUp = m_DialUp->isChecked();
  controls.reconnect = m_Reconnect->isChecked();
  controls.autoLevel = m_AutoLevel->isChecked();
  controls.squelchSettlingMs = Value(m_SquelchSettling);
}

}  // namespace olvek
