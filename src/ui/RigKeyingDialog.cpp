/*
 * Builds a tabbed dialog from a snapshot of the rig setup and settings, fills its controls from
 * the setup's stored key values, and turns them back into key and value pairs. The constructor
 * runs Build and then Show, because Show writes into the controls that Build creates. RigValue
 * reads each stored value as a number and falls back to the default of the field that describes
 * the key. Values writes every classic key each time, but it writes the extra keys and the sound
 * device only when their text differs from what was first shown. RunRigKeyingDialog closes the rig
 * around the dialog and sends the values only on OK.
 */
#include "ui/RigKeyingDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

#include "core/SettingsSection.h"
#include "gateway/GatewayCommands.h"
#include "ui/Controls.h"

namespace olvek {
namespace {

// What is checked when the file names no choice the rig knows: VOX, the
// method and the source that need no hardware.
constexpr int kVoxMethod = 3;
constexpr int kVoxSquelch = 0;

// Each port list offers COM1 to COM9. ShowPortDevices renames only as many of these entries as
// there are port-device fields.
constexpr int kComPorts = 9;
// This is the top of the analog squelch slider's range, which starts at 0. Because a QSlider
// bounds its value, a stored level above this shows as 15.
constexpr int kHarkelLevelMax = 15;

// Item i holds number i + 1, so ("COM%d", 3) gives COM1, COM2 and COM3. The parent owns the list
// before any layout takes it.
QComboBox* NumberedList(const char* format, int count, const QString& name, QWidget* parent) {
  auto* list = Named(new QComboBox(parent), name);
  for (int i = 1; i <= count; ++i) list->addItem(QString::asprintf(format, i));
  return list;
}

// The button's id in the group is the rig's value, so button(value) and checkedId() map straight
// to and from the stored numbers.
QRadioButton* Radio(QButtonGroup* group, int value, const QString& text) {
  auto* button = Named(new QRadioButton(text), text);
  group->addButton(button, value);
  return button;
}

// One button per choice, in the rig's order, with its value as its id.
void AddRadios(QButtonGroup* group, QLayout* layout, const std::vector<RigChoice>& choices) {
  for (const RigChoice& choice : choices) layout->addWidget(Radio(group, choice.value, Text(choice.name)));
}

// If no button has the stored value, the fallback is checked instead. For example, TYPE 7 checks
// the fallback when the methods are 1 to 3. If neither button exists, nothing is checked, and
// Values then writes its own constant.
void Check(QButtonGroup* group, int value, int fallback) {
  QAbstractButton* button = group->button(value);
  if (!button) button = group->button(fallback);
  if (button) button->setChecked(true);
}

// A page of the dialog: it scrolls rather than crush its groups where the
// screen is small.
QWidget* Page(QWidget* content) {
  auto* scroll = new QScrollArea;
  scroll->setWidget(content);
  // Resizable content fills the viewport's width and still scrolls when it is taller than the
  // viewport.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  return scroll;
}

// An editable choice for a key: what the file holds (or nothing), and the
// suggestions; the operator may type anything.
QComboBox* KeyField(const RigKeyField& key, const std::string& text, const QStringList& suggestions) {
  auto* field = Named(new QComboBox, Text(key.label));
  field->setEditable(true);
  // Pressing Enter does not add the typed text to the suggestions. Values reads the field's
  // currentText.
  field->setInsertPolicy(QComboBox::NoInsert);
  field->lineEdit()->setAccessibleName(Text(key.label));
  field->addItems(suggestions);
  // This comes after addItems so that the file's text shows rather than the first suggestion.
  field->setEditText(Text(text));
  if (!key.fallback.empty()) field->lineEdit()->setPlaceholderText(Text(key.fallback));
  return field;
}

// Entry n of a list that counts from 1; none selected is 0.
int Numbered(const QComboBox* list) { return list->currentIndex() + 1; }

// Number and Flag give the text form that SettingValues holds. A flag is "1" or "0".
std::string Number(int value) { return std::to_string(value); }
std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// Walks the UTF-8 bytes: it skips spaces and tabs, reads one sign, then reads digits. " -42kHz"
// gives -42, and "abc" or a lone "+" gives 0.
int LeadingNumber(const QString& text) {
  const std::string bytes = text.toStdString();
  size_t at = 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  bool negative = false;
  // A '+' is consumed but leaves the value positive.
  if (at < bytes.size() && (bytes[at] == '-' || bytes[at] == '+')) negative = bytes[at++] == '-';
  long long value = 0;
  // The running value is capped at INT_MAX + 1, so a long run of digits cannot overflow long long.
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
    value = std::min<long long>(value * 10 + (bytes[at] - '0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) value = -value;
  // A positive cap clamps to INT_MAX, so "99999999999" gives INT_MAX. A negated cap is exactly
  // INT_MIN, so "-2147483648" survives.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// The setup and settings are copied into const members, so later state changes do not reach an
// open dialog.
RigKeyingDialog::RigKeyingDialog(const GatewayStatus& status, QWidget* parent)
    : QDialog(parent), m_Setup(status.rigSetup), m_Rig(status.rigSettings) {
  setWindowTitle(Text("Rig Keying and Squelch Setup"));
  setAccessibleName(windowTitle());
  Build();
  Show();
}

void RigKeyingDialog::Build() {
  auto group = [](const char* title) { return Named(new QGroupBox(Text(title)), Text(title)); };

  QGroupBox* method = group("Rig Control Method");
  auto* methodLayout = new QVBoxLayout(method);
  // The dialog owns the group. The button ids are the values of m_Setup.methods, in that order.
  m_Method = new QButtonGroup(this);
  AddRadios(m_Method, methodLayout, m_Setup.methods);

  QGroupBox* tone = group("Continuous Tone Setup");
  auto* toneForm = new QFormLayout(tone);
  m_ToneFrequency = LabelledEdit(toneForm, "Frequency (Hz)");
  m_ToneLevel = LabelledEdit(toneForm, "Level (0-10000)");

  QGroupBox* ilink = group("I-Link Board Setup");
  auto* ilinkForm = new QFormLayout(ilink);
  m_IlinkPort = NumberedList("COM%d", kComPorts, Text("COM Port"), ilink);
  ilinkForm->addRow(Text("COM Port"), m_IlinkPort);

  QGroupBox* line = group("COM Port Keying");
  auto* lineLayout = new QVBoxLayout(line);
  auto* lineForm = new QFormLayout;
  m_LinePort = NumberedList("COM%d", kComPorts, Text("COM Port"), line);
  lineForm->addRow(Text("COM Port"), m_LinePort);
  lineLayout->addLayout(lineForm);
  // The group only makes RTS and DTR exclusive. Values ignores these ids and writes LINE from
  // m_Rts alone: "0" when RTS is checked, "1" otherwise.
  auto* lineChoice = new QButtonGroup(this);
  m_Rts = Radio(lineChoice, 0, Text("RTS "));
  m_Dtr = Radio(lineChoice, 1, Text("DTR"));
  lineLayout->addWidget(m_Rts);
  lineLayout->addWidget(m_Dtr);
  m_LineInverted = CheckBox("Invert Voltage");
  lineLayout->addWidget(m_LineInverted);

  QGroupBox* squelch = group("Carrier Operated Squelch");
  auto* squelchLayout = new QVBoxLayout(squelch);
  m_Squelch = new QButtonGroup(this);
  // The squelch sources come from the setup, as the methods do, with their values as ids.
  AddRadios(m_Squelch, squelchLayout, m_Setup.squelchSources);
  m_SquelchInverted = CheckBox("Invert Voltage");
  squelchLayout->addWidget(m_SquelchInverted);

  QGroupBox* harkel = group("Harkel Board Setup");
  auto* harkelForm = new QFormLayout(harkel);
  m_HarkelPort = NumberedList("COM%d", kComPorts, Text("COM Port"), harkel);
  harkelForm->addRow(Text("COM Port"), m_HarkelPort);
  m_DigitalSquelch = CheckBox("Digital Squelch");
  m_DigitalActiveHigh = CheckBox("Digital Squelch Active High");
  harkelForm->addRow(m_DigitalSquelch);
  harkelForm->addRow(m_DigitalActiveHigh);
  m_AnalogSquelchLevel = Named(new QSlider(Qt::Horizontal), Text("Analog Squelch Level"));
  // The range is 0 to 15. Show's setValue clamps any stored value into it.
  m_AnalogSquelchLevel->setRange(0, kHarkelLevelMax);
  harkelForm->addRow(Text("Analog Squelch Level"), m_AnalogSquelchLevel);

  QGroupBox* timing = group("Timeing");
  auto* timingForm = new QFormLayout(timing);
  m_TxTimeout = LabelledEdit(timingForm, "Tx Timeout (seconds)");
  m_TxRestart = LabelledEdit(timingForm, "Restart TX Time");

  // The choices on the first page; the classic methods' settings on the
  // next, with room for each group.
  auto* choices = new QWidget;
  // The method group spans two rows of column 0, and squelch stacks over timing in column 1. The
  // stretch in row 2 keeps the groups at the top.
  auto* choicesLayout = new QGridLayout(choices);
  choicesLayout->addWidget(method, 0, 0, 2, 1);
  choicesLayout->addWidget(squelch, 0, 1);
  choicesLayout->addWidget(timing, 1, 1);
  choicesLayout->setRowStretch(2, 1);
  auto* methods = new QWidget;
  auto* methodsLayout = new QGridLayout(methods);
  methodsLayout->addWidget(tone, 0, 0);
  methodsLayout->addWidget(ilink, 1, 0);
  methodsLayout->addWidget(line, 0, 1);
  methodsLayout->addWidget(harkel, 1, 1);
  methodsLayout->setRowStretch(2, 1);

  auto* pages = new QTabWidget;
  pages->setAccessibleName(Text("Pages"));
  pages->addTab(Page(choices), Text("Keying and Squelch"));
  pages->addTab(Page(methods), Text("Classic Methods"));
  // Each page goes through Page, so a tall page scrolls instead of squeezing its groups.
  pages->addTab(Page(BuildSound()), Text("Sound Card"));
  pages->addTab(Page(BuildDevices()), Text("Serial Port Devices"));
  pages->addTab(Page(BuildOtherMethods()), Text("Other Methods"));
  auto* layout = new QVBoxLayout(this);
  // Stretch 1 gives the pages all the spare height, so the OK and Cancel row stays at its natural
  // size at the bottom.
  layout->addWidget(pages, 1);
  layout->addWidget(OkCancel(this));
  // This must follow BuildDevices, which fills m_PortDevices. Until it runs, the COM lists read
  // plain COM1 to COM9.
  ShowPortDevices();
}

QWidget* RigKeyingDialog::BuildSound() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* sound = Named(new QGroupBox(Text("Sound Card Setup")), Text("Sound Card Setup"));
  auto* form = new QFormLayout(sound);
  // The classic entries, each naming what it opens.
  m_SoundCard = Named(new QComboBox, Text("Sound Card Setup"));
  // There are kSoundCardChoices entries, numbered from 1. The first soundCards.size() entries add
  // their PCM and description. With pcm P and description D, entry 1 reads "Sound-Card1 (P: D)",
  // and when both are empty it stays "Sound-Card1".
  for (int choice = 1; choice <= kSoundCardChoices; ++choice) {
    QString text = QString::asprintf("Sound-Card%d", choice);
    if (static_cast<size_t>(choice) <= m_Setup.soundCards.size()) {
      const SoundDeviceChoice& card = m_Setup.soundCards[static_cast<size_t>(choice - 1)];
      QString opens = Text(card.pcm);
      if (!card.description.empty()) opens += Text(": ") + Text(card.description);
      if (!opens.isEmpty()) text += Text(" (") + opens + ')';
    }
    m_SoundCard->addItem(text);
  }
  auto* cardLabel = new QLabel(Text("Sound Card"));
  cardLabel->setBuddy(m_SoundCard);
  form->addRow(cardLabel, m_SoundCard);
  // Any PCM by name, over the card; ALSA's list as suggestions.
  m_SoundDevice = Named(new QComboBox, Text("Sound Device"));
  m_SoundDevice->setEditable(true);
  m_SoundDevice->setInsertPolicy(QComboBox::NoInsert);
  m_SoundDevice->lineEdit()->setAccessibleName(Text("Sound Device"));
  m_SoundDevice->lineEdit()->setPlaceholderText(Text("empty: the sound card above"));
  // The empty first item lets the operator pick nothing, which the placeholder describes.
  m_SoundDevice->addItem(QString());
  for (const SoundDeviceChoice& pcm : m_Setup.soundDevices) {
    m_SoundDevice->addItem(Text(pcm.pcm));
    // The item just added sits at count() - 1. Its description becomes that item's tooltip.
    m_SoundDevice->setItemData(m_SoundDevice->count() - 1, Text(pcm.description), Qt::ToolTipRole);
  }
  auto* deviceLabel = new QLabel(Text("Sound Device"));
  deviceLabel->setBuddy(m_SoundDevice);
  form->addRow(deviceLabel, m_SoundDevice);
  layout->addWidget(sound);
  layout->addStretch();
  return page;
}

// Makes one editable field per port device, labelled COM1, COM2 and so on in setup order, with the
// serial port names as suggestions.
QWidget* RigKeyingDialog::BuildDevices() {
  QStringList ports;
  for (const std::string& port : m_Setup.serialPorts) ports << Text(port);
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  int number = 1;
  for (const RigKeyField& key : m_Setup.portDevices) {
    QComboBox* field = KeyField(key, RigText(key), ports);
    // Empty means the port's classic device.
    field->lineEdit()->setPlaceholderText(QString::asprintf("/dev/ttyS%d", number - 1));
    auto* label = new QLabel(QString::asprintf("COM%d", number++));
    label->setBuddy(field);
    form->addRow(label, field);
    // Each field is recorded twice. In m_ExtraKeys, its first text makes Values write the key only
    // once the text is changed. In m_PortDevices, it lets the COM lists be labelled.
    m_ExtraKeys.push_back({key.key, field, field->currentText()});
    m_PortDevices.push_back(field);
    // Every edit relabels all three COM lists, so they follow the operator's typing.
    connect(field, &QComboBox::currentTextChanged, this, [this] { ShowPortDevices(); });
  }
  return page;
}

// Makes one group per method or squelch source that has keys not shown anywhere else. Methods come
// first, then squelch sources.
QWidget* RigKeyingDialog::BuildOtherMethods() {
  // What the classic controls show already.
  std::set<std::string> shown = {"TYPE", "SQLLINE", "SQLREV", "COMPORT", "ILINK", "FREQ", "LEVEL", "LINE", "REV",
                                 "HRKCOMPORT", "HRKDIGSQL", "HRKDIGSQLACT", "HRKSQLLEVEL"};
  for (const RigKeyField& key : m_Setup.portDevices) shown.insert(key.key);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto addGroup = [&](const std::string& name, const std::vector<RigKeyField>& keys) {
    QFormLayout* form = nullptr;
    for (const RigKeyField& key : keys) {
      // A failed insert means the key is classic, a port device, or already placed, so a key
      // shared by two choices appears only under the first.
      if (!shown.insert(key.key).second) continue;
      // The group box is made lazily, so a choice with no new keys gets no group.
      // QFormLayout(QWidget*) installs itself on the box, which is why parentWidget() finds the
      // box again.
      if (!form) form = new QFormLayout(Named(new QGroupBox(Text(name)), Text(name)));
      QComboBox* field = KeyField(key, RigText(key), {});
      auto* label = new QLabel(Text(key.label));
      label->setBuddy(field);
      form->addRow(label, field);
      m_ExtraKeys.push_back({key.key, field, field->currentText()});
    }
    if (form) layout->addWidget(form->parentWidget());
  };
  for (const RigChoice& choice : m_Setup.methods) addGroup(choice.name, choice.keys);
  for (const RigChoice& choice : m_Setup.squelchSources) addGroup(choice.name, choice.keys);
  layout->addStretch();
  return page;
}

// Each port in the lists names the device it opens.
void RigKeyingDialog::ShowPortDevices() {
  for (QComboBox* list : {m_LinePort, m_IlinkPort, m_HarkelPort}) {
    // Only indexes below both the list's count and the number of device fields are renamed.
    // Entries beyond that keep their earlier text.
    for (int i = 0; i < list->count() && i < static_cast<int>(m_PortDevices.size()); ++i) {
      QString device = m_PortDevices[static_cast<size_t>(i)]->currentText().trimmed();
      // Empty text falls back to the classic device, so an empty COM2 field reads "COM2
      // (/dev/ttyS1)". setItemText leaves the current index alone.
      if (device.isEmpty()) device = QString::asprintf("/dev/ttyS%d", i);
      list->setItemText(i, QString::asprintf("COM%d (", i + 1) + device + ')');
    }
  }
}

std::string RigKeyingDialog::RigText(const RigKeyField& field) const {
  const auto found = m_Setup.values.find(field.key);
  // A stored key wins even when its text is empty. Otherwise the field's fallback is the text, so
  // the field's first text is that fallback.
  return found != m_Setup.values.end() ? found->second : field.fallback;
}

int RigKeyingDialog::RigValue(const std::string& key) const {
  // The field that describes the key gives its default; a text that is no
  // number reads as the default, as the rig reads it.
  std::string fallback = "0";
  auto consider = [&](const RigKeyField& field) {
    // A later match overwrites an earlier one, so the last field that describes the key gives the
    // default.
    if (field.key == key) fallback = field.fallback;
  };
  consider(m_Setup.methodKey);
  consider(m_Setup.squelchKey);
  for (const auto* choices : {&m_Setup.methods, &m_Setup.squelchSources})
    for (const RigChoice& choice : *choices)
      for (const RigKeyField& field : choice.keys) consider(field);
  for (const RigKeyField& field : m_Setup.otherKeys) consider(field);
  // The number starts at 0, is read from the default first, and is then read from the stored value
  // if there is one. Neither read's result is checked.
  int number = 0;
  (void)ReadSettingNumber(fallback, number);
  const auto found = m_Setup.values.find(key);
  if (found != m_Setup.values.end()) (void)ReadSettingNumber(found->second, number);
  return number;
}

void RigKeyingDialog::Show() {
  Check(m_Method, RigValue("TYPE"), kVoxMethod);
  // Values are counted from 1, so COMPORT 3 selects index 2. A stored 0 asks for index -1, which
  // means no selection, and Numbered turns that back into 0.
  m_LinePort->setCurrentIndex(RigValue("COMPORT") - 1);
  m_IlinkPort->setCurrentIndex(RigValue("ILINK") - 1);
  m_HarkelPort->setCurrentIndex(RigValue("HRKCOMPORT") - 1);
  m_ToneLevel->setText(QString::number(RigValue("LEVEL")));
  m_ToneFrequency->setText(QString::number(RigValue("FREQ")));
  // SNCRD is counted from 1, the same way as the ports.
  m_SoundCard->setCurrentIndex(m_Rig.soundCard - 1);
  m_SoundDevice->setEditText(Text(m_Rig.soundDevice));
  (RigValue("LINE") != 0 ? m_Dtr : m_Rts)->setChecked(true);
  m_LineInverted->setChecked(RigValue("REV") != 0);
  // When the stored source has no button, the squelch falls back to kVoxSquelch.
  Check(m_Squelch, RigValue("SQLLINE"), kVoxSquelch);
  m_SquelchInverted->setChecked(RigValue("SQLREV") != 0);
  m_DigitalSquelch->setChecked(RigValue("HRKDIGSQL") != 0);
  m_DigitalActiveHigh->setChecked(RigValue("HRKDIGSQLACT") != 0);
  m_AnalogSquelchLevel->setValue(RigValue("HRKSQLLEVEL"));
  // The time-outs come from the settings, not from the setup's stored values.
  m_TxTimeout->setText(QString::number(m_Rig.txTimeoutS));
  m_TxRestart->setText(QString::number(m_Rig.txRestartS));
}

SettingValues RigKeyingDialog::Values() const {
  // checkedId() is -1 when nothing is checked, and then the constant is written instead.
  const int method = m_Method->checkedId() >= 0 ? m_Method->checkedId() : kVoxMethod;
  const int squelch = m_Squelch->checkedId() >= 0 ? m_Squelch->checkedId() : kVoxSquelch;
  SettingValues values = {
      {"TYPE", Number(method)},
      {"COMPORT", Number(Numbered(m_LinePort))},
      {"ILINK", Number(Numbered(m_IlinkPort))},
      {"FREQ", Number(LeadingNumber(m_ToneFrequency->text()))},
      {"LEVEL", Number(LeadingNumber(m_ToneLevel->text()))},
      {"LINE", Flag(!m_Rts->isChecked())},
      {"REV", Flag(m_LineInverted->isChecked())},
      {"HRKCOMPORT", Number(Numbered(m_HarkelPort))},
      {"HRKDIGSQL", Flag(m_DigitalSquelch->isChecked())},
      {"HRKDIGSQLACT", Flag(m_DigitalActiveHigh->isChecked())},
      {"HRKSQLLEVEL", Number(m_AnalogSquelchLevel->value())},
      {"SQLLINE", Number(squelch)},
      {"SQLREV", Flag(m_SquelchInverted->isChecked())},
      {"TxTimeout", Number(LeadingNumber(m_TxTimeout->text()))},
      {"TxRestart", Number(LeadingNumber(m_TxRestart->text()))},
      {"SNCRD", Number(Numbered(m_SoundCard))},
  };
  // Extra keys are appended after the classic ones, and only when their trimmed text differs from
  // the text first shown.
  for (const ExtraKey& extra : m_ExtraKeys) {
    const QString text = extra.field->currentText().trimmed();
    if (text != extra.shown) values.emplace_back(extra.key, text.toStdString());
  }
  // A device name stays as the file has it unless the operator changed it.
  const QString device = m_SoundDevice->currentText().trimmed();
  // The comparison is against the settings' own text, so clearing a name that was set writes an
  // empty SoundDevice.
  if (device != Text(m_Rig.soundDevice)) values.emplace_back("SoundDevice", device.toStdString());
  return values;
}

void RunRigKeyingDialog(const GatewayState& state, GatewayCommands& commands, QWidget* parent) {
  // The dialog is built from the status as it stands after CloseRig.
  commands.CloseRig();
  RigKeyingDialog dialog(state.Status(), parent);
  // Values is read while the dialog still exists, after exec returns. SetRigSetup runs before
  // ReconfigureRig.
  if (dialog.exec() == QDialog::Accepted) commands.SetRigSetup(dialog.Values());
  commands.ReconfigureRig();
}

}  // namespace olvek
