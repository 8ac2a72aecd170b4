#include "ui/RigKeyingDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

#include "gateway/GatewayCommands.h"
#include "rig/SerialPorts.h"
#include "ui/Controls.h"

namespace olvek {
namespace {

// The operator's names for the values the file has always held; any other
// value the registry knows gets a button with the registry's name after them.
struct Choice {
  int value;
  const char* text;
};
constexpr Choice kMethodChoices[] = {
    {0, "Continuous Tone"}, {1, "iLink Board"}, {2, "COM Port"}, {4, "Harkel Board"}, {3, "VOX"},
};
constexpr int kVoxMethod = 3;
constexpr Choice kSquelchChoices[] = {{0, "VOX"}, {1, "CTS"}, {2, "DSR"}};
constexpr int kVoxSquelch = 0;

constexpr int kComPorts = 9;
constexpr int kSoundCards = 6;
constexpr int kHarkelLevelMax = 15;

QComboBox* NumberedList(const char* format, int count, const QString& name, QWidget* parent) {
  auto* list = Named(new QComboBox(parent), name);
  for (int i = 1; i <= count; ++i) list->addItem(QString::asprintf(format, i));
  return list;
}

QRadioButton* Radio(QButtonGroup* group, int value, const QString& text) {
  auto* button = Named(new QRadioButton(text), text);
  group->addButton(button, value);
  return button;
}

// The fixed choices first, in their own order, then the rest of the registry's.
template <typename Entry, size_t count>
void AddRadios(QButtonGroup* group, QLayout* layout, const Choice (&fixed)[count], const std::vector<Entry>& entries,
               int Entry::*value) {
  for (const Choice& choice : fixed) layout->addWidget(Radio(group, choice.value, Text(choice.text)));
  for (const Entry& entry : entries) {
    const bool known = std::any_of(std::begin(fixed), std::end(fixed),
                                   [&](const Choice& choice) { return choice.value == entry.*value; });
    if (!known) layout->addWidget(Radio(group, entry.*value, Text(entry.name)));
  }
}

void Check(QButtonGroup* group, int value, int fallback) {
  QAbstractButton* button = group->button(value);
  if (!button) button = group->button(fallback);
  if (button) button->setChecked(true);
}

// Entry n of a list that counts from 1; none selected is 0.
int Numbered(const QComboBox* list) { return list->currentIndex() + 1; }

std::string Number(int value) { return std::to_string(value); }
std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

int LeadingNumber(const QString& text) {
  const std::string bytes = text.toStdString();
  size_t at = 0;
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  bool negative = false;
  if (at < bytes.size() && (bytes[at] == '-' || bytes[at] == '+')) negative = bytes[at++] == '-';
  long long value = 0;
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at)
    value = std::min<long long>(value * 10 + (bytes[at] - '0'), static_cast<long long>(INT_MAX) + 1);
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

RigKeyingDialog::RigKeyingDialog(const SettingsStore& store, const RigRegistry& registry, QWidget* parent)
    : QDialog(parent), m_Store(store), m_Registry(registry) {
  setWindowTitle(Text("Rig Keying and Squelch Setup"));
  setAccessibleName(windowTitle());
  Build();
  RigSettings rig;
  (void)m_Store.LoadRigSettings(rig);  // the gateway logs what does not read; here the defaults show
  Show(m_Store.Section("TX_CTRL"), rig);
}

void RigKeyingDialog::Build() {
  auto* grid = new QGridLayout(this);
  auto group = [](const char* title) { return Named(new QGroupBox(Text(title)), Text(title)); };

  QGroupBox* method = group("Rig Control Method");
  auto* methodLayout = new QVBoxLayout(method);
  m_Method = new QButtonGroup(this);
  AddRadios(m_Method, methodLayout, kMethodChoices, m_Registry.KeyingMethods(), &KeyingMethodEntry::type);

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
  AddRadios(m_Squelch, squelchLayout, kSquelchChoices, m_Registry.SquelchSources(), &SquelchSourceEntry::line);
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
  m_AnalogSquelchLevel->setRange(0, kHarkelLevelMax);
  harkelForm->addRow(Text("Analog Squelch Level"), m_AnalogSquelchLevel);

  QGroupBox* sound = group("Sound Card Setup");
  auto* soundLayout = new QVBoxLayout(sound);
  m_SoundCard = NumberedList("Sound-Card%d", kSoundCards, Text("Sound Card Setup"), sound);
  soundLayout->addWidget(m_SoundCard);

  QGroupBox* timing = group("Timeing");
  auto* timingForm = new QFormLayout(timing);
  m_TxTimeout = LabelledEdit(timingForm, "Tx Timeout (seconds)");
  m_TxRestart = LabelledEdit(timingForm, "Restart TX Time");

  QDialogButtonBox* buttons = OkCancel(this);

  grid->addWidget(method, 0, 0, 2, 1);
  grid->addWidget(tone, 0, 1);
  grid->addWidget(ilink, 1, 1);
  grid->addWidget(line, 0, 2);
  grid->addWidget(squelch, 1, 2);
  grid->addWidget(harkel, 2, 0);
  grid->addWidget(sound, 2, 1);
  grid->addWidget(timing, 2, 2);
  auto* more = new QTabWidget;
  more->setAccessibleName(Text("More"));
  more->addTab(BuildDevices(), Text("Serial Port Devices"));
  more->addTab(BuildOtherMethods(), Text("Other Methods"));
  grid->addWidget(more, 3, 0, 1, 3);
  grid->addWidget(buttons, 4, 0, 1, 3);
  ShowPortDevices();
}

// An editable choice for a key: what the file holds (or nothing), and the
// suggestions; the operator may type anything.
static QComboBox* KeyField(const RigKey& key, const StoredSection& txCtrl, const QStringList& suggestions) {
  auto* field = Named(new QComboBox, Text(key.label));
  field->setEditable(true);
  field->setInsertPolicy(QComboBox::NoInsert);
  field->lineEdit()->setAccessibleName(Text(key.label));
  field->addItems(suggestions);
  field->setEditText(Text(key.Text(txCtrl)));
  if (*key.fallback) field->lineEdit()->setPlaceholderText(Text(key.fallback));
  return field;
}

QWidget* RigKeyingDialog::BuildDevices() {
  const StoredSection txCtrl = m_Store.Section("TX_CTRL");
  QStringList ports;
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) ports << port.systemLocation();
  ports.sort();
  auto* page = new QWidget;
  auto* form = new QFormLayout(page);
  int number = 1;
  for (const RigKey& key : PortDeviceKeys()) {
    QComboBox* field = KeyField(key, txCtrl, ports);
    // Empty means the port's classic device.
    field->lineEdit()->setPlaceholderText(QString::asprintf("/dev/ttyS%d", number - 1));
    auto* label = new QLabel(QString::asprintf("COM%d", number++));
    label->setBuddy(field);
    form->addRow(label, field);
    m_ExtraKeys.push_back({key.key, field, field->currentText()});
    m_PortDevices.push_back(field);
    connect(field, &QComboBox::currentTextChanged, this, [this] { ShowPortDevices(); });
  }
  return page;
}

QWidget* RigKeyingDialog::BuildOtherMethods() {
  const StoredSection txCtrl = m_Store.Section("TX_CTRL");
  // What the classic controls show already.
  std::set<std::string> shown = {"TYPE", "SQLLINE", "SQLREV", "COMPORT", "ILINK", "FREQ", "LEVEL", "LINE", "REV",
                                 "HRKCOMPORT", "HRKDIGSQL", "HRKDIGSQLACT", "HRKSQLLEVEL"};
  for (const RigKey& key : PortDeviceKeys()) shown.insert(key.key);
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto addGroup = [&](const char* name, const RigKeys& keys) {
    QFormLayout* form = nullptr;
    for (const RigKey& key : keys) {
      if (!shown.insert(key.key).second) continue;
      if (!form) form = new QFormLayout(Named(new QGroupBox(Text(name)), Text(name)));
      QComboBox* field = KeyField(key, txCtrl, {});
      auto* label = new QLabel(Text(key.label));
      label->setBuddy(field);
      form->addRow(label, field);
      m_ExtraKeys.push_back({key.key, field, field->currentText()});
    }
    if (form) layout->addWidget(form->parentWidget());
  };
  for (const auto& entry : m_Registry.KeyingMethods()) addGroup(entry.name, entry.keys);
  for (const auto& entry : m_Registry.SquelchSources()) addGroup(entry.name, entry.keys);
  layout->addStretch();
  return page;
}

// Each port in the lists names the device it opens.
void RigKeyingDialog::ShowPortDevices() {
  for (QComboBox* list : {m_LinePort, m_IlinkPort, m_HarkelPort}) {
    for (int i = 0; i < list->count() && i < static_cast<int>(m_PortDevices.size()); ++i) {
      QString device = m_PortDevices[static_cast<size_t>(i)]->currentText().trimmed();
      if (device.isEmpty()) device = QString::asprintf("/dev/ttyS%d", i);
      list->setItemText(i, QString::asprintf("COM%d (", i + 1) + device + ')');
    }
  }
}

int RigKeyingDialog::RigValue(const StoredSection& txCtrl, const char* key) const {
  const std::string name = key;
  for (const RigKey* special : {&RigRegistry::kMethodKey, &RigRegistry::kSquelchKey})
    if (name == special->key) return special->Int(txCtrl);
  for (const auto& entry : m_Registry.KeyingMethods())
    for (const RigKey& rigKey : entry.keys)
      if (name == rigKey.key) return rigKey.Int(txCtrl);
  for (const auto& entry : m_Registry.SquelchSources())
    for (const RigKey& rigKey : entry.keys)
      if (name == rigKey.key) return rigKey.Int(txCtrl);
  return txCtrl.Int(key, 0);
}

void RigKeyingDialog::Show(const StoredSection& txCtrl, const RigSettings& rig) {
  Check(m_Method, RigValue(txCtrl, "TYPE"), kVoxMethod);
  m_LinePort->setCurrentIndex(RigValue(txCtrl, "COMPORT") - 1);
  m_IlinkPort->setCurrentIndex(RigValue(txCtrl, "ILINK") - 1);
  m_HarkelPort->setCurrentIndex(RigValue(txCtrl, "HRKCOMPORT") - 1);
  m_ToneLevel->setText(QString::number(RigValue(txCtrl, "LEVEL")));
  m_ToneFrequency->setText(QString::number(RigValue(txCtrl, "FREQ")));
  m_SoundCard->setCurrentIndex(rig.soundCard - 1);
  (RigValue(txCtrl, "LINE") != 0 ? m_Dtr : m_Rts)->setChecked(true);
  m_LineInverted->setChecked(RigValue(txCtrl, "REV") != 0);
  Check(m_Squelch, RigValue(txCtrl, "SQLLINE"), kVoxSquelch);
  m_SquelchInverted->setChecked(RigValue(txCtrl, "SQLREV") != 0);
  m_DigitalSquelch->setChecked(RigValue(txCtrl, "HRKDIGSQL") != 0);
  m_DigitalActiveHigh->setChecked(RigValue(txCtrl, "HRKDIGSQLACT") != 0);
  m_AnalogSquelchLevel->setValue(RigValue(txCtrl, "HRKSQLLEVEL"));
  m_TxTimeout->setText(QString::number(rig.txTimeoutS));
  m_TxRestart->setText(QString::number(rig.txRestartS));
}

SettingValues RigKeyingDialog::Values() const {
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
  for (const ExtraKey& extra : m_ExtraKeys) {
    const QString text = extra.field->currentText().trimmed();
    if (text != extra.shown) values.emplace_back(extra.key, text.toStdString());
  }
  return values;
}

void RigKeyingDialog::accept() {
  if (const Status saved = m_Store.SaveValues("TX_CTRL", Values()); !saved) {
    QMessageBox::warning(this, windowTitle(),
                         QString::fromStdString("The rig settings could not be saved: " + saved.Reason()));
    return;
  }
  QDialog::accept();
}

void RunRigKeyingDialog(const SettingsStore& store, GatewayCommands& commands, QWidget* parent) {
  const RigRegistry registry;
  commands.CloseRig();
  RigKeyingDialog dialog(store, registry, parent);
  dialog.exec();
  commands.ReconfigureRig();
}

}  // namespace olvek
