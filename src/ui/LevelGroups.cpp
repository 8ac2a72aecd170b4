/*
 * Builds the DTMF panel and the levels area. The vertical sliders here have their minimum at the
 * top, and the gateway stores each value inverted: the shown position is the maximum minus the
 * value. Each Show converts one way, and each valueChanged handler converts back before sending a
 * command. ShowPosition and ShowChecked skip unchanged values and block signals, so showing a
 * status never sends a command back. The input slider switches between VOX threshold and Harkel
 * squelch as the status says, and its handler chooses the command by m_Harkel.
 */
#include "ui/LevelGroups.h"

#include <QFormLayout>

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gateway/ConditioningFields.h"
#include "ui/Controls.h"

namespace olvek {
namespace {

// Signals are blocked so a shown position does not run the valueChanged handlers and send its
// value back as a command.
void ShowPosition(QSlider* slider, int position) {
  if (slider->value() == position) return;
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

// A fader's volume in percent of its travel; the card's own steps vary.
void ShowFaderValue(QSlider* fader, const QString& name) {
  // A disabled fader has no value to report, so its description says the card lacks the control.
  if (!fader->isEnabled()) {
    ShowSliderValue(fader, name + Text(": the sound card has no such control"));
    return;
  }
  // The travel is at least 1, so an empty range cannot divide by zero. For example, range 0..65535
  // at 32768 gives 3276800 / 65535 = 50 %.
  const int travel = std::max(1, fader->maximum() - fader->minimum());
  ShowSliderValue(fader, name + QString::asprintf(": %d %%", (fader->value() - fader->minimum()) * 100 / travel));
}

void FollowFader(QSlider* fader, const QString& name) {
  ShowFaderValue(fader, name);
  // Both connections use the fader as context, so they end with it; a range change alters the
  // percentage even when the value stays.
  QObject::connect(fader, &QSlider::valueChanged, fader, [fader, name] { ShowFaderValue(fader, name); });
  QObject::connect(fader, &QSlider::rangeChanged, fader, [fader, name] { ShowFaderValue(fader, name); });
}

}  // namespace

QSlider* TopDownSlider(int minimum, int maximum, const QString& name) {
  auto* slider = Named(new QSlider(Qt::Vertical), name);
  slider->setRange(minimum, maximum);
  // An inverted vertical slider puts its minimum at the top, and the inverted controls keep the Up
  // key moving the thumb upward.
  slider->setInvertedAppearance(true);
  slider->setInvertedControls(true);  // the Up key moves the thumb up
  slider->setTickPosition(QSlider::TicksBothSides);
  slider->setTickInterval(200);
  // A tenth of the range by integer division; a range under 10 gives a page step of 0.
  slider->setPageStep((maximum - minimum) / 10);
  slider->setMinimumHeight(100);
  return slider;
}

DtmfGroup::DtmfGroup(PanelContext context) : StatusPanel(Text("DTMF"), std::move(context)) {
  auto* form = new QFormLayout;
  m_ConnectCode = Tip(LabelledEdit(form, "Connect Code"), "The DTMF digits that connect the gateway");
  m_DisconnectCode = Tip(LabelledEdit(form, "Disconnect Code"), "The DTMF digits that disconnect the gateway");
  auto* tones = new QGridLayout;
  tones->setHorizontalSpacing(2);
  // Each tone takes two grid columns, its slider at 2i and its meter at 2i+1, with the label
  // spanning both above.
  for (int i = 0; i < kTones; ++i) {
    const int hz = kToneHz[static_cast<size_t>(i)];
    const QString name = QString::asprintf("DTMF %d Hz", hz);
    QSlider* gain = TopDownSlider(kGainMinimum, kGainMaximum, name + Text(" gain"));
    gain->setTickPosition(QSlider::NoTicks);
    gain->setMinimumHeight(80);
    auto* meter = Tip(Named(new LevelMeter, name + Text(" level")), "How strongly the decoder hears this tone");
    meter->setFixedWidth(10);
    // The tone over its slider and meter, in two short lines to keep the
    // eight columns narrow.
    auto* label = Named(new QLabel(QString::asprintf("%d\nHz", hz)), QString::asprintf("%d Hz", hz));
    label->setAlignment(Qt::AlignCenter);
    label->setBuddy(gain);
    m_Gains[static_cast<size_t>(i)] = gain;
    m_Meters[static_cast<size_t>(i)] = meter;
    tones->addWidget(label, 0, 2 * i, 1, 2);
    tones->addWidget(gain, 1, 2 * i);
    tones->addWidget(meter, 1, 2 * i + 1);
    // Sets the description before any status arrives.
    ShowGain(i);
    // Reached only by the operator's moves, since Show blocks signals; the position turns back
    // into a gain as kGainMaximum minus the position.
    connect(gain, &QSlider::valueChanged, this, [this, i](int position) {
      ShowGain(i);
      Commands().SetDtmfGain(static_cast<size_t>(i), kGainMaximum - position);
    });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(tones);
  for (QLineEdit* edit : {m_ConnectCode, m_DisconnectCode})
    connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
}

void DtmfGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    ShowText(m_ConnectCode, status.controls.connectCode);
    ShowText(m_DisconnectCode, status.controls.disconnectCode);
    for (size_t i = 0; i < kTones; ++i) {
      // Signals are blocked here, so the handler's ShowGain does not run and the description is
      // refreshed by hand.
      ShowPosition(m_Gains[i], kGainMaximum - status.settings.dtmfGains[i]);
      ShowGain(static_cast<int>(i));
    }
  }
  if (aspects & kAspectLevels)
    for (size_t i = 0; i < kTones; ++i) m_Meters[i]->SetLevel(status.dtmfLevels[i]);
}

void DtmfGroup::ShowGain(int tone) {
  QSlider* gain = GainSlider(tone);
  ShowSliderValue(gain, QString::asprintf("DTMF %d Hz gain: %d (up to %d; higher up is more)",
                                          kToneHz[static_cast<size_t>(tone)], Gain(tone), kGainMaximum));
}

// The tone gains are not read here; each one is sent by SetDtmfGain as its slider moves.
void DtmfGroup::Read(ControlValues& controls) const {
  controls.connectCode = Value(m_ConnectCode);
  controls.disconnectCode = Value(m_DisconnectCode);
}

// The two faders come from the caller; this area only names them, lays them out and follows their
// values. lineIn sets the check box and the input group's title, and only the check box follows
// later status.
LevelArea::LevelArea(PanelContext context, QSlider* inputFader, QSlider* outputFader, bool lineIn)
    : StatusPanel(QString(), std::move(context)) {
  setAccessibleName(Text("Levels"));
  setFlat(true);
  m_LineIn = Tip(CheckBox("Line In"),
                 "Takes the input from the sound card's line input rather than the microphone (from the next start)");
  m_LineIn->setChecked(lineIn);

  // The input group reads "Line" or "Mic" for the fader's source.
  auto* input = Named(new QGroupBox(Text(lineIn ? "Line" : "Mic")), Text(lineIn ? "Line" : "Mic"));
  m_InputLabel = new QLabel(Text("Vox  Vu  Vol"));
  m_InputSlider = TopDownSlider(0, kVoxMaximum, Text("Vox"));
  m_InputMeter = Tip(Named(new LevelMeter, Text("Input level")), "The level of what the receiver hears");
  m_InputMeter->setFixedWidth(16);
  inputFader->setAccessibleName(Text("Input volume"));
  FollowFader(inputFader, Text("Input volume"));
  auto* inputLayout = new QGridLayout(input);
  inputLayout->addWidget(m_InputLabel, 0, 0, 1, 3);
  inputLayout->addWidget(m_InputSlider, 1, 0);
  inputLayout->addWidget(m_InputMeter, 1, 1);
  inputLayout->addWidget(inputFader, 1, 2);

  auto* output = Named(new QGroupBox(Text("Output")), Text("Output"));
  m_OutputMeter = Tip(Named(new LevelMeter, Text("Output level")), "The level of what the transmitter gets");
  m_OutputMeter->setFixedWidth(16);
  outputFader->setAccessibleName(Text("Output volume"));
  FollowFader(outputFader, Text("Output volume"));
  auto* outputLayout = new QHBoxLayout(output);
  outputLayout->addWidget(m_OutputMeter);
  outputLayout->addWidget(outputFader);

  m_SilenceGroup = Named(new QGroupBox(Text("Silence Level")), Text("Silence Level"));
  m_Silence = Named(new QSlider(Qt::Horizontal), Text("Silence Level"));
  m_Silence->setRange(kSilenceMinimum, kSilenceMaximum);
  m_Silence->setPageStep(100);
  ShowSilenceLevel();
  auto* silenceLayout = new QHBoxLayout(m_SilenceGroup);
  silenceLayout->addWidget(m_Silence);

  // Disabled and inactive until a Show with the link or radio aspect reports the gateway online.
  m_PushToTalk = new PushToTalkButton;
  m_PushToTalk->setAccessibleName(Text("PTT"));
  m_PushToTalk->setToolTip(Text("Hold to send what the receiver hears to the room (online only)"));
  m_PushToTalk->setMinimumHeight(40);

  m_Conditioning = new QLabel;
  m_Conditioning->setWordWrap(true);
  m_Conditioning->setToolTip(Text("The audio stages of each path, as set in the rig keying dialog"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_LineIn, 0, 0, 1, 2);
  grid->addWidget(input, 1, 0);
  grid->addWidget(output, 1, 1);
  grid->addWidget(m_SilenceGroup, 2, 0, 1, 2);
  grid->addWidget(m_PushToTalk, 3, 0, 1, 2);
  grid->addWidget(m_Conditioning, 4, 0, 1, 2);

  connect(m_LineIn, &QCheckBox::clicked, this, [this](bool on) { Commands().SetLineIn(on); });
  connect(m_InputSlider, &QSlider::valueChanged, this, [this](int position) {
    ShowInputValue();
    // m_Harkel, set in ShowInputSlider, chooses which level the position is sent as.
    if (m_Harkel)
      Commands().SetHarkelSquelchLevel(kHarkelMaximum - position);
    else
      Commands().SetVoxLevel(kVoxMaximum - position);
  });
  connect(m_Silence, &QSlider::valueChanged, this, [this](int level) {
    ShowSilenceLevel();
    Commands().SetSilenceLevel(level);
  });
  // Pressing sends PushToTalk(true) and releasing sends PushToTalk(false).
  m_PushToTalk->SetCommands([this] { Commands().PushToTalk(true); }, [this] { Commands().PushToTalk(false); });
}

// m_Harkel is set first, so ShowInputValue reads the new mode. Signals stay blocked through the
// whole switch, so the clamping by setRange and the setValue below send no level command.
void LevelArea::ShowInputSlider(const GatewayStatus& status) {
  m_Harkel = status.harkelSquelch;
  const QSignalBlocker quiet(m_InputSlider);
  // The board's level keeps the old slider's look, top 15; the VOX
  // threshold reads more sensitive upward, though it is stored as the
  // level that opens the gate.
  m_InputSlider->setInvertedAppearance(m_Harkel);
  m_InputSlider->setInvertedControls(m_Harkel);
  if (m_Harkel) {
    m_InputLabel->setText(Text("Sql  Vu  Vol"));
    m_InputSlider->setRange(0, kHarkelMaximum);
    m_InputSlider->setTickInterval(1);
    m_InputSlider->setPageStep(1);
    m_InputSlider->setAccessibleName(Text("Sql"));
    // For example, a squelch level of 0 puts the thumb at position kHarkelMaximum.
    m_InputSlider->setValue(kHarkelMaximum - status.harkelSquelchLevel);
  } else {
    m_InputLabel->setText(Text("Vox  Vu  Vol"));
    m_InputSlider->setRange(0, kVoxMaximum);
    m_InputSlider->setTickInterval(200);
    m_InputSlider->setPageStep(kVoxMaximum / 10);
    m_InputSlider->setAccessibleName(Text("Vox"));
    m_InputSlider->setValue(kVoxMaximum - status.settings.voxLevel);
  }
  ShowInputValue();
  // The silence level has no effect on the Harkel board's squelch, so its group is hidden in that
  // mode.
  m_SilenceGroup->setVisible(!m_Harkel);
}

void LevelArea::ShowInputValue() {
  const int position = m_InputSlider->value();
  if (m_Harkel)
    ShowSliderValue(m_InputSlider, QString::asprintf("Squelch level of the Harkel board: %d (0 to %d)",
                                                     kHarkelMaximum - position, kHarkelMaximum));
  else
    ShowSliderValue(m_InputSlider, QString::asprintf("VOX: the gate opens at level %d; higher up is more sensitive",
                                                     kVoxMaximum - position));
}

void LevelArea::ShowSilenceLevel() {
  ShowSliderValue(m_Silence, QString::asprintf("Silence level: %d; the gate stays open while the level is above it",
                                               m_Silence->value()));
}

// Builds "Audio: name text, name text" from ConditioningFields and touches the label only when the
// text changes.
void LevelArea::ShowConditioning(const GatewayStatus& status) {
  QStringList parts;
  for (const ConditioningField& field : ConditioningFields(status))
    parts << Text(field.name) + ' ' + Text(field.text);
  const QString text = Text("Audio: ") + parts.join(QStringLiteral(", "));
  if (text == m_Conditioning->text()) return;
  m_Conditioning->setText(text);
  m_Conditioning->setAccessibleName(text);
}

void LevelArea::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & (kAspectRadio | kAspectLevels)) ShowConditioning(status);
  if (aspects & (kAspectRadio | kAspectControls)) {
    ShowInputSlider(status);
    ShowPosition(m_Silence, status.settings.silenceLevel);
    ShowChecked(m_LineIn, status.settings.lineIn != 0);
  }
  if (aspects & (kAspectRadio | kAspectLink)) {
    const bool online = Online(status);
    m_PushToTalk->setEnabled(online);
    // Active only when online and the status reports push to talk as available; offline it is also
    // disabled.
    m_PushToTalk->SetActive(online && status.pushToTalkAvailable);
  }
  if (aspects & kAspectLevels) {
    m_InputMeter->SetLevel(status.inputLevel);
    m_OutputMeter->SetLevel(status.outputLevel);
  }
}

}  // namespace olvek
