#include "ui/LevelGroups.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "gateway/ConditioningFields.h"
#include "ui/Controls.h"

namespace olvek {
namespace {

void ShowPosition(QSlider* slider, int position) {
  if (slider->value() == position) return;
  const QSignalBlocker quiet(slider);
  slider->setValue(position);
}

}  // namespace

QSlider* TopDownSlider(int minimum, int maximum, const QString& name) {
  auto* slider = Named(new QSlider(Qt::Vertical), name);
  slider->setRange(minimum, maximum);
  slider->setInvertedAppearance(true);
  slider->setInvertedControls(true);  // the Up key moves the thumb up
  slider->setTickPosition(QSlider::TicksBothSides);
  slider->setTickInterval(200);
  slider->setPageStep((maximum - minimum) / 10);
  slider->setMinimumHeight(100);
  return slider;
}

DtmfGroup::DtmfGroup(PanelContext context) : StatusPanel(Text("DTMF"), std::move(context)) {
  auto* form = new QFormLayout;
  m_ConnectCode = LabelledEdit(form, "Connect Code");
  m_DisconnectCode = LabelledEdit(form, "Disconnect Code");
  auto* tones = new QGridLayout;
  for (int i = 0; i < kTones; ++i) {
    const QString name = QString::asprintf("DTMF %d Hz", kToneHz[static_cast<size_t>(i)]);
    QSlider* gain = TopDownSlider(kGainMinimum, kGainMaximum, name + Text(" gain"));
    gain->setTickPosition(QSlider::NoTicks);
    gain->setMinimumHeight(80);
    auto* meter = Named(new LevelMeter, name + Text(" level"));
    meter->setFixedWidth(10);
    m_Gains[static_cast<size_t>(i)] = gain;
    m_Meters[static_cast<size_t>(i)] = meter;
    tones->addWidget(gain, 0, 2 * i);
    tones->addWidget(meter, 0, 2 * i + 1);
    connect(gain, &QSlider::valueChanged, this, [this, i](int position) {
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
    for (size_t i = 0; i < kTones; ++i) ShowPosition(m_Gains[i], kGainMaximum - status.settings.dtmfGains[i]);
  }
  if (aspects & kAspectLevels)
    for (size_t i = 0; i < kTones; ++i) m_Meters[i]->SetLevel(status.dtmfLevels[i]);
}

void DtmfGroup::Read(ControlValues& controls) const {
  controls.connectCode = Value(m_ConnectCode);
  controls.disconnectCode = Value(m_DisconnectCode);
}

LevelArea::LevelArea(PanelContext context, QSlider* inputFader, QSlider* outputFader, bool lineIn)
    : StatusPanel(QString(), std::move(context)) {
  setAccessibleName(Text("Levels"));
  setFlat(true);
  m_LineIn = CheckBox("Line In");
  m_LineIn->setChecked(lineIn);

  // The input group reads "Line" or "Mic" for the fader's source.
  auto* input = Named(new QGroupBox(Text(lineIn ? "Line" : "Mic")), Text(lineIn ? "Line" : "Mic"));
  m_InputLabel = new QLabel(Text("Vox  Vu  Vol"));
  m_InputSlider = TopDownSlider(0, kVoxMaximum, Text("Vox"));
  m_InputMeter = Named(new LevelMeter, Text("Input level"));
  m_InputMeter->setFixedWidth(16);
  inputFader->setAccessibleName(Text("Input volume"));
  auto* inputLayout = new QGridLayout(input);
  inputLayout->addWidget(m_InputLabel, 0, 0, 1, 3);
  inputLayout->addWidget(m_InputSlider, 1, 0);
  inputLayout->addWidget(m_InputMeter, 1, 1);
  inputLayout->addWidget(inputFader, 1, 2);

  auto* output = Named(new QGroupBox(Text("Output")), Text("Output"));
  m_OutputMeter = Named(new LevelMeter, Text("Output level"));
  m_OutputMeter->setFixedWidth(16);
  outputFader->setAccessibleName(Text("Output volume"));
  auto* outputLayout = new QHBoxLayout(output);
  outputLayout->addWidget(m_OutputMeter);
  outputLayout->addWidget(outputFader);

  m_SilenceGroup = Named(new QGroupBox(Text("Silence Level")), Text("Silence Level"));
  m_Silence = Named(new QSlider(Qt::Horizontal), Text("Silence Level"));
  m_Silence->setRange(kSilenceMinimum, kSilenceMaximum);
  m_Silence->setPageStep(100);
  auto* silenceLayout = new QHBoxLayout(m_SilenceGroup);
  silenceLayout->addWidget(m_Silence);

  m_PushToTalk = new PushToTalkButton;
  m_PushToTalk->setAccessibleName(Text("PTT"));
  m_PushToTalk->setMinimumHeight(40);

  m_Conditioning = new QLabel;
  m_Conditioning->setWordWrap(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_LineIn, 0, 0, 1, 2);
  grid->addWidget(input, 1, 0);
  grid->addWidget(output, 1, 1);
  grid->addWidget(m_SilenceGroup, 2, 0, 1, 2);
  grid->addWidget(m_PushToTalk, 3, 0, 1, 2);
  grid->addWidget(m_Conditioning, 4, 0, 1, 2);

  connect(m_LineIn, &QCheckBox::clicked, this, [this](bool on) { Commands().SetLineIn(on); });
  connect(m_InputSlider, &QSlider::valueChanged, this, [this](int position) {
    if (m_Harkel)
      Commands().SetHarkelSquelchLevel(kHarkelMaximum - position);
    else
      Commands().SetVoxLevel(kVoxMaximum - position);
  });
  connect(m_Silence, &QSlider::valueChanged, this, [this](int level) { Commands().SetSilenceLevel(level); });
  m_PushToTalk->SetCommands([this] { Commands().PushToTalk(true); }, [this] { Commands().PushToTalk(false); });
}

void LevelArea::ShowInputSlider(const GatewayStatus& status) {
  m_Harkel = status.harkelSquelch;
  const QSignalBlocker quiet(m_InputSlider);
  if (m_Harkel) {
    m_InputLabel->setText(Text("Sql  Vu  Vol"));
    m_InputSlider->setRange(0, kHarkelMaximum);
    m_InputSlider->setTickInterval(1);
    m_InputSlider->setPageStep(1);
    m_InputSlider->setAccessibleName(Text("Sql"));
    m_InputSlider->setValue(kHarkelMaximum - status.harkelSquelchLevel);
  } else {
    m_InputLabel->setText(Text("Vox  Vu  Vol"));
    m_InputSlider->setRange(0, kVoxMaximum);
    m_InputSlider->setTickInterval(200);
    m_InputSlider->setPageStep(kVoxMaximum / 10);
    m_InputSlider->setAccessibleName(Text("Vox"));
    m_InputSlider->setValue(kVoxMaximum - status.settings.voxLevel);
  }
  m_SilenceGroup->setVisible(!m_Harkel);
}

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
    m_PushToTalk->SetActive(online && status.pushToTalkAvailable);
  }
  if (aspects & kAspectLevels) {
    m_InputMeter->SetLevel(status.inputLevel);
    m_OutputMeter->SetLevel(status.outputLevel);
  }
}

}  // namespace olvek
