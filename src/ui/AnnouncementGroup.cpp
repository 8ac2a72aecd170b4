/*
 * Builds the "CW / Voice Announcements" panel, shows the gateway status in it and reads the
 * operator's values back out. Show takes a bitmask of aspects. The controls aspect refreshes the
 * edits, the check boxes, the auto return label and the stored announcement settings. The repeater
 * aspect refreshes the idle label and the DTMF digits, and starts or stops a one-second timer.
 * That timer redraws the idle label from m_IdleShown, the copy Show keeps, so the countdown moves
 * on between status updates. Typing and clicks call Edited, and Read copies the widgets into
 * ControlValues.
 */
#include "ui/AnnouncementGroup.h"

#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/AnnouncementDialogs.h"
#include "ui/Controls.h"

namespace olvek {

AnnouncementGroup::AnnouncementGroup(PanelContext context)
    : StatusPanel(Text("CW / Voice Announcements"), std::move(context)) {
  auto* form = new QFormLayout;
  m_Speed = LabelledEdit(form, "Speed (WPM)");
  m_Frequency = LabelledEdit(form, "Frequency (Hz)");
  m_Volume = LabelledEdit(form, "Volume 0-32000");
  m_CourtesyText = LabelledEdit(form, "Courtesy CW");
  m_IdText = LabelledEdit(form, "ID CW");

  Tip(m_Speed, "Morse speed of the identification and courtesy text, in words per minute");
  Tip(m_Frequency, "Pitch of the Morse tone, in Hz");
  Tip(m_Volume, "Loudness of the Morse tone, 0 to 32000");
  Tip(m_CourtesyText, "The courtesy signal, sent in Morse when the server asks for it");
  Tip(m_IdText, "The identification sent in Morse: the station's own callsign");

  m_CourtesyTones = Tip(CheckBox("Courtesy Tones"), "Sends the courtesy signal when the server asks for it");
  m_IdIfIdle = Tip(CheckBox("ID if Idle"), "Identifies in Morse when the server asks for an idle identification");
  m_ForceId = Tip(CheckBox("Force ID enabled"), "Identifies in Morse when the server asks for an identification");
  auto* apply = Tip(Button("Apply"), "Takes the Morse settings and sends the identification once, as a test");
  m_Idle = Tip(Named(new QLabel, Text("Idle timer")), "The next idle tick and the seconds until it");
  auto* announcements =
      Tip(Button("Setup RF Announcements"), "Edits the timed announcements and the fixed voice or Morse slots");

  auto* decodeLabel = new QLabel(Text("DTMF DECODE"));
  // Named with the same text as its buddy label, so a screen reader gives the digits the label's
  // name.
  m_Digits = Named(new QLabel, Text("DTMF DECODE"));
  m_Digits->setMinimumWidth(80);
  m_Digits->setFrameShape(QFrame::StyledPanel);
  decodeLabel->setBuddy(m_Digits);
  auto* autoReturnLabel = new QLabel(Text("Auto Return"));
  Tip(m_Digits, "The DTMF digits heard on the radio, as they arrive");
  auto* on = Tip(Button(" On"), "When idle, the gateway returns to the first preset by itself");
  auto* off = Tip(Button("Off"), "The gateway stays where a DTMF command or preset took it");
  m_AutoReturn = Tip(Named(new QLabel(Text("OFF")), Text("Auto Return")), "Whether the auto return is on");
  auto* dtmfHelp = Tip(Button("DTMF Help"), "Lists the DTMF commands a radio user can send");
  m_DtmfOn = Tip(CheckBox("DTMF on"), "Lets radio users steer the gateway with DTMF commands");

  auto* grid = new QGridLayout;
  grid->addWidget(m_CourtesyTones, 0, 0);
  grid->addWidget(m_IdIfIdle, 1, 0);
  grid->addWidget(m_ForceId, 2, 0);
  grid->addWidget(apply, 0, 1);
  grid->addWidget(m_Idle, 1, 1, 1, 2);
  grid->addWidget(announcements, 2, 1, 1, 2);
  grid->addWidget(decodeLabel, 3, 0);
  grid->addWidget(m_Digits, 3, 1, 1, 2);
  grid->addWidget(autoReturnLabel, 4, 0);
  auto* autoReturn = new QHBoxLayout;
  autoReturn->addWidget(on);
  autoReturn->addWidget(off);
  autoReturn->addWidget(m_AutoReturn);
  grid->addLayout(autoReturn, 4, 1, 1, 2);
  grid->addWidget(dtmfHelp, 5, 0);
  grid->addWidget(m_DtmfOn, 5, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(grid);

  ShowsField(&ControlValues::morseWpm, m_Speed);
  ShowsField(&ControlValues::morseFrequency, m_Frequency);
  ShowsField(&ControlValues::morseVolume, m_Volume);
  // textEdited fires only for the operator's typing, never for setText, so values shown by
  // ShowText never count as edits.
  for (QLineEdit* edit : {m_Speed, m_Frequency, m_Volume, m_CourtesyText, m_IdText})
    connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
  // clicked, unlike toggled, is not emitted by setChecked, so ShowChecked never triggers Edited.
  for (QCheckBox* box : {m_CourtesyTones, m_IdIfIdle, m_ForceId, m_DtmfOn})
    connect(box, &QCheckBox::clicked, this, [this] { Edited(); });
  // Apply runs Edited, the same step every edit and click takes, before asking the gateway to
  // apply and send the identification.
  connect(apply, &QPushButton::clicked, this, [this] {
    Edited();
    Commands().Apply();
  });
  // The auto return buttons send their command at once without Edited; the ON/OFF label changes
  // only when a later Show with the controls aspect reports it.
  connect(on, &QPushButton::clicked, this, [this] { Commands().SetAutoReturn(true); });
  connect(off, &QPushButton::clicked, this, [this] { Commands().SetAutoReturn(false); });
  // The dialog starts from m_Announcements, the settings as last shown; before the first Show with
  // the controls aspect it holds only default values.
  connect(announcements, &QPushButton::clicked, this,
          [this] { RunAnnouncementsDialog(Commands(), m_Announcements, PlatformWaveFileChooser(), this); });
  connect(dtmfHelp, &QPushButton::clicked, this, [this] { Commands().ShowDtmfHelp(); });
  // One tick per second; the timer is started and stopped only in Show.
  m_Countdown.setInterval(1000);
  connect(&m_Countdown, &QTimer::timeout, this,
          [this] { m_Idle->setText(IdleText(m_IdleShown, QDateTime::currentMSecsSinceEpoch())); });
}

// Empty text while nextIdleTick is zero or below. Otherwise the seconds come from idleSeconds,
// replaced by a live countdown to idleTickDueWallMs when that wall time is set.
QString AnnouncementGroup::IdleText(const GatewayStatus& status, int64_t nowWallMs) {
  if (status.nextIdleTick <= 0) return {};
  int seconds = status.idleSeconds;
  if (status.idleTickDueWallMs > 0)
    seconds = static_cast<int>(std::max<int64_t>(0, (status.idleTickDueWallMs - nowWallMs + 999) / 1000));
  // For example, tick 3 due in 12 s reads "Next Tick (3) in 12 s".
  return QString::asprintf("Next Tick (%d) in %d s", status.nextIdleTick, seconds);
}

void AnnouncementGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    const ControlValues& controls = status.controls;
    ShowText(m_Speed, controls.morseWpm);
    ShowText(m_Frequency, controls.morseFrequency);
    ShowText(m_Volume, controls.morseVolume);
    ShowText(m_CourtesyText, controls.courtesyText);
    ShowText(m_IdText, controls.idText);
    ShowChecked(m_CourtesyTones, controls.courtesyTones);
    ShowChecked(m_IdIfIdle, controls.idIfIdle);
    ShowChecked(m_ForceId, controls.forceId);
    ShowChecked(m_DtmfOn, controls.dtmfCommands);
    m_AutoReturn->setText(Text(status.settings.autoReturn != 0 ? "ON" : "OFF"));
    // The brace order fills AnnouncementSettings member by member: idle message tick,
    // announcements, then fixed slots.
    m_Announcements = {status.settings.idleMessageTick, status.settings.announcements, status.settings.fixedSlots};
  }
  if (aspects & kAspectRepeater) {
    // Only the three idle fields are copied, and they are the only fields IdleText reads.
    m_IdleShown.nextIdleTick = status.nextIdleTick;
    m_IdleShown.idleSeconds = status.idleSeconds;
    m_IdleShown.idleTickDueWallMs = status.idleTickDueWallMs;
    m_Idle->setText(IdleText(status, QDateTime::currentMSecsSinceEpoch()));
    // The timer runs only when both a tick and its wall time are known; with idleSeconds alone the
    // label stays fixed until the next Show.
    if (status.nextIdleTick > 0 && status.idleTickDueWallMs > 0)
      m_Countdown.start();
    else
      m_Countdown.stop();
    m_Digits->setText(Text(status.dtmfDigits));
  }
}

// Auto return and the announcements are not read here; they reach the gateway through their own
// commands.
void AnnouncementGroup::Read(ControlValues& controls) const {
  controls.morseWpm = Value(m_Speed);
  controls.morseFrequency = Value(m_Frequency);
  controls.morseVolume = Value(m_Volume);
  controls.courtesyText = Value(m_CourtesyText);
  controls.idText = Value(m_IdText);
  controls.courtesyTones = m_CourtesyTones->isChecked();
  controls.idIfIdle = m_IdIfIdle->isChecked();
  controls.forceId = m_ForceId->isChecked();
  controls.dtmfCommands = m_DtmfOn->isChecked();
}

}  // namespace olvek
