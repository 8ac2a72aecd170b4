// The rig keying dialog over the gateway state as it shows a real settings
// file in a temporary folder, its OK saved as the gateway saves it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "gateway/RigDescription.h"
#include "gateway/SettingsStore.h"
#include "support/TempDir.h"
#include "ui/RecordingCommands.h"
#include "ui/RigKeyingDialog.h"

namespace olvek {
namespace {

// Another section, TX_CTRL keys the dialog does not show, and a comment:
// all of them must outlive a save.
const char* const kFile =
    "[OLVEK_CLIENT]\n"
    "CALL=N0CALL-L\n"
    "; kept by hand\n"
    "[TX_CTRL]\n"
    "TYPE=4\n"
    "COMPORT=3\n"
    "ILINK=2\n"
    "FREQ=110\n"
    "LEVEL=3000\n"
    "LINE=1\n"
    "REV=0\n"
    "HRKCOMPORT=5\n"
    "HRKDIGSQL=0\n"
    "HRKDIGSQLACT=1\n"
    "HRKSQLLEVEL=11\n"
    "SQLLINE=2\n"
    "SQLREV=1\n"
    "TxTimeout=180\n"
    "TxRestart=20\n"
    "SNCRD=4\n"
    "SoundDevice=hw:CARD=Device\n"
    "CATMODEL=3073\n"
    "[Admin]\n"
    "PASS=secret\n";

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

template <typename Widget>
Widget* Find(QWidget* parent, const QString& name) {
  for (Widget* widget : parent->findChildren<Widget*>())
    if (widget->accessibleName() == name) return widget;
  ADD_FAILURE() << "no control named \"" << name.toStdString() << "\"";
  return nullptr;
}

QGroupBox* Group(QWidget* dialog, const char* title) { return Find<QGroupBox>(dialog, title); }

QPushButton* Button(QWidget* dialog, const char* text) { return Find<QPushButton>(dialog, text); }

class RigKeyingDialogTest : public ::testing::Test {
 protected:
  RigKeyingDialogTest() {
    std::ofstream(m_Path) << kFile;
  }

  // TX_CTRL as the file holds it now.
  std::map<std::string, std::string> TxCtrl() const {
    std::map<std::string, std::string> values;
    const StoredSection section = m_Store.Section("TX_CTRL");
    for (const char* key : {"TYPE", "COMPORT", "ILINK", "FREQ", "LEVEL", "LINE", "REV", "HRKCOMPORT", "HRKDIGSQL",
                            "HRKDIGSQLACT", "HRKSQLLEVEL", "SQLLINE", "SQLREV", "TxTimeout", "TxRestart", "SNCRD",
                            "SoundDevice", "CATMODEL"})
      values[key] = section.Text(key, "(none)");
    return values;
  }

  // What the gateway state shows of the file when the dialog opens.
  GatewayStatus Shown() const {
    GatewayStatus status;
    status.rigSetup = DescribeRig();
    ReadRigValues(status.rigSetup, m_Store.Section("TX_CTRL"));
    (void)m_Store.LoadRigSettings(status.rigSettings);
    // What the rig read of the file when the gateway built it: a save
    // leaves a value that did not read as it was typed.
    (void)m_Store.Section("TX_CTRL").Int("TYPE", 3);
    status.rigSetup.serialPorts = {"/dev/ttyUSB0"};
    status.rigSetup.soundCards = {{"default", ""}, {"default", ""}, {"plughw:0,0", "Test Card"}};
    status.rigSetup.soundDevices = {{"hw:CARD=Device", "USB Audio Device"}};
    return status;
  }
  // OK, and what it sends written as the gateway writes it.
  void Ok(RigKeyingDialog& dialog) {
    Button(&dialog, "OK")->click();
    ASSERT_TRUE(m_Store.SaveValues("TX_CTRL", dialog.Values()).Ok());
  }

  test::TempDir m_Dir{"olvek-rigdialog"};
  std::string m_Path = m_Dir.File("olvek.ini");
  SettingsStore m_Store{m_Path};
};

TEST_F(RigKeyingDialogTest, ShowsTheFileAndOkWritesItBackUnchanged) {
  const auto before = TxCtrl();
  RigKeyingDialog dialog(Shown());
  EXPECT_EQ(dialog.windowTitle(), "Rig Keying and Squelch Setup");

  EXPECT_TRUE(Find<QRadioButton>(Group(&dialog, "Rig Control Method"), "Harkel Board")->isChecked());
  EXPECT_EQ(Find<QComboBox>(Group(&dialog, "COM Port Keying"), "COM Port")->currentText(), "COM3 (/dev/ttyS2)");
  EXPECT_EQ(Find<QComboBox>(Group(&dialog, "I-Link Board Setup"), "COM Port")->currentText(), "COM2 (/dev/ttyS1)");
  EXPECT_EQ(Find<QComboBox>(Group(&dialog, "Harkel Board Setup"), "COM Port")->currentText(), "COM5 (/dev/ttyS4)");
  EXPECT_EQ(Find<QLineEdit>(&dialog, "Frequency (Hz)")->text(), "110");
  EXPECT_EQ(Find<QLineEdit>(&dialog, "Level (0-10000)")->text(), "3000");
  EXPECT_TRUE(Find<QRadioButton>(&dialog, "DTR")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(Group(&dialog, "COM Port Keying"), "Invert Voltage")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(Group(&dialog, "Carrier Operated Squelch"), "DSR")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(Group(&dialog, "Carrier Operated Squelch"), "Invert Voltage")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&dialog, "Digital Squelch")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(&dialog, "Digital Squelch Active High")->isChecked());
  EXPECT_EQ(Find<QSlider>(&dialog, "Analog Squelch Level")->value(), 11);
  EXPECT_EQ(Find<QSlider>(&dialog, "Analog Squelch Level")->maximum(), 15);
  // The classic entries name what they open.
  QComboBox* cards = Find<QComboBox>(&dialog, "Sound Card Setup");
  EXPECT_EQ(cards->currentText(), "Sound-Card4");
  EXPECT_EQ(cards->itemText(2), "Sound-Card3 (plughw:0,0: Test Card)");
  EXPECT_EQ(cards->itemText(0), "Sound-Card1 (default)");
  QComboBox* device = Find<QComboBox>(&dialog, "Sound Device");
  EXPECT_EQ(device->currentText(), "hw:CARD=Device");
  EXPECT_GE(device->findText("hw:CARD=Device"), 0);
  EXPECT_EQ(Find<QLineEdit>(&dialog, "Tx Timeout (seconds)")->text(), "180");
  EXPECT_EQ(Find<QLineEdit>(&dialog, "Restart TX Time")->text(), "20");
  // A picture of it for whoever reads the documentation.
  dialog.show();
  EXPECT_TRUE(dialog.grab().save(QStringLiteral(OLVEK_SCREENSHOTS "/rig-keying-dialog.png")));

  Ok(dialog);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(TxCtrl(), before);
}

// It fits a 1280 x 720 screen whole, OK and Cancel in view, and each group
// of every page gets at least the room it asks for.
TEST_F(RigKeyingDialogTest, FitsASmallScreenWithRoomForEveryGroup) {
  RigKeyingDialog dialog(Shown());
  const QSize hint = dialog.sizeHint();
  EXPECT_LE(hint.width(), 1280);
  EXPECT_LE(hint.height(), 720 - 40);  // a title bar and a panel's worth to spare
  dialog.resize(hint);
  dialog.show();
  QApplication::processEvents();
  for (const char* button : {"OK", "Cancel"}) {
    QPushButton* shown = Button(&dialog, button);
    EXPECT_TRUE(dialog.rect().contains(QRect(shown->mapTo(&dialog, QPoint(0, 0)), shown->size()))) << button;
  }
  auto* pages = Find<QTabWidget>(&dialog, "Pages");
  ASSERT_NE(pages, nullptr);
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    for (QGroupBox* group : pages->widget(page)->findChildren<QGroupBox*>()) {
      EXPECT_GE(group->height(), group->minimumSizeHint().height()) << group->title().toStdString();
      EXPECT_GE(group->width(), group->minimumSizeHint().width()) << group->title().toStdString();
    }
  }
}

TEST_F(RigKeyingDialogTest, OkWritesEveryControlAndKeepsTheRestOfTheFile) {
  RigKeyingDialog dialog(Shown());
  Find<QRadioButton>(Group(&dialog, "Rig Control Method"), "COM Port")->setChecked(true);
  Find<QComboBox>(Group(&dialog, "COM Port Keying"), "COM Port")->setCurrentIndex(8);
  Find<QComboBox>(Group(&dialog, "I-Link Board Setup"), "COM Port")->setCurrentIndex(0);
  Find<QComboBox>(Group(&dialog, "Harkel Board Setup"), "COM Port")->setCurrentIndex(-1);
  Find<QLineEdit>(&dialog, "Frequency (Hz)")->setText("95");
  Find<QLineEdit>(&dialog, "Level (0-10000)")->setText("150");
  Find<QRadioButton>(&dialog, "RTS ")->setChecked(true);
  Find<QCheckBox>(Group(&dialog, "COM Port Keying"), "Invert Voltage")->setChecked(true);
  Find<QRadioButton>(Group(&dialog, "Carrier Operated Squelch"), "CTS")->setChecked(true);
  Find<QCheckBox>(Group(&dialog, "Carrier Operated Squelch"), "Invert Voltage")->setChecked(false);
  Find<QCheckBox>(&dialog, "Digital Squelch")->setChecked(true);
  Find<QCheckBox>(&dialog, "Digital Squelch Active High")->setChecked(false);
  Find<QSlider>(&dialog, "Analog Squelch Level")->setValue(15);
  Find<QComboBox>(&dialog, "Sound Card Setup")->setCurrentIndex(5);
  Find<QLineEdit>(&dialog, "Tx Timeout (seconds)")->setText("abc");
  Find<QLineEdit>(&dialog, "Restart TX Time")->setText("30s");
  Find<QComboBox>(&dialog, "Sound Device")->setEditText("plughw:CARD=Other");
  Ok(dialog);

  const std::map<std::string, std::string> expected{
      {"TYPE", "2"},         {"COMPORT", "9"},       {"ILINK", "1"},      {"FREQ", "95"},
      {"LEVEL", "150"},      {"LINE", "0"},          {"REV", "1"},        {"HRKCOMPORT", "0"},
      {"HRKDIGSQL", "1"},    {"HRKDIGSQLACT", "0"},  {"HRKSQLLEVEL", "15"}, {"SQLLINE", "1"},
      {"SQLREV", "0"},       {"TxTimeout", "0"},     {"TxRestart", "30"}, {"SNCRD", "6"},
      {"SoundDevice", "plughw:CARD=Other"}, {"CATMODEL", "3073"},
  };
  EXPECT_EQ(TxCtrl(), expected);
  const std::string after = Contents(m_Path);
  for (const char* kept : {"[OLVEK_CLIENT]", "CALL=N0CALL-L", "; kept by hand", "[Admin]", "PASS=secret"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << " is gone:\n" << after;
}

TEST_F(RigKeyingDialogTest, CancelLeavesTheFileAsItWas) {
  RigKeyingDialog dialog(Shown());
  Find<QRadioButton>(Group(&dialog, "Rig Control Method"), "Continuous Tone")->setChecked(true);
  Find<QLineEdit>(&dialog, "Tx Timeout (seconds)")->setText("5");
  Button(&dialog, "Cancel")->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(Contents(m_Path), kFile);
}

// Each TYPE shows as its button and is written back as it was; a value no
// keying method has shows as VOX, the method that needs no hardware. A
// text that is no number reads as VOX, the default, and stays as typed.
TEST_F(RigKeyingDialogTest, EveryKeyingMethodRoundTrips) {
  const struct {
    const char* type;
    const char* button;
    const char* written;
  } cases[] = {
      {"0", "Continuous Tone", "0"}, {"1", "iLink Board", "1"}, {"2", "COM Port", "2"},
      {"3", "VOX", "3"},             {"4", "Harkel Board", "4"}, {"7", "CAT (Hamlib)", "7"},
      {"42", "VOX", "3"},            {"x", "VOX", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_TRUE(m_Store.SaveValues("TX_CTRL", {{"TYPE", c.type}}).Ok());
    RigKeyingDialog dialog(Shown());
    QGroupBox* methods = Group(&dialog, "Rig Control Method");
    EXPECT_TRUE(Find<QRadioButton>(methods, c.button)->isChecked());
    EXPECT_EQ(methods->findChildren<QRadioButton*>().size(), static_cast<qsizetype>(DescribeRig().methods.size()));
    Ok(dialog);
    EXPECT_EQ(TxCtrl().at("TYPE"), c.written);
  }
}

TEST_F(RigKeyingDialogTest, EveryControlHasItsTextAsAccessibleName) {
  RigKeyingDialog dialog(Shown());
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    const bool operable = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                          qobject_cast<QComboBox*>(control) || qobject_cast<QSlider*>(control);
    if (!operable || qobject_cast<QLineEdit*>(control->parentWidget())) continue;  // a combo box's own edit
    EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    auto* button = qobject_cast<QAbstractButton*>(control);
    // The tab bar's scroll arrows are Qt's, named by Qt.
    if (button && !qobject_cast<QTabBar*>(control->parentWidget())) {
      EXPECT_EQ(control->accessibleName(), button->text().remove('&'));
    }
  }
}

// The ports name their devices, and the keys beyond the classic controls
// are there to edit; only what the operator changed is written.
TEST_F(RigKeyingDialogTest, PortDevicesAndTheOtherMethodsKeysAreEditedAndOnlyChangesWritten) {
  const auto before = TxCtrl();
  RigKeyingDialog dialog(Shown());
  QComboBox* com3 = Find<QComboBox>(&dialog, "Device of COM3 (empty: /dev/ttyS2)");
  ASSERT_NE(com3, nullptr);
  com3->setEditText("/dev/ttyUSB1");
  EXPECT_EQ(Find<QComboBox>(Group(&dialog, "COM Port Keying"), "COM Port")->currentText(), "COM3 (/dev/ttyUSB1)");
  QComboBox* catModel = Find<QComboBox>(&dialog, "Hamlib model (2: rigctld)");
  ASSERT_NE(catModel, nullptr);
  EXPECT_EQ(catModel->currentText(), "3073");  // as the file holds it
  QComboBox* catDevice = Find<QComboBox>(&dialog, "CAT device (host:port for rigctld)");
  ASSERT_NE(catDevice, nullptr);
  catDevice->setEditText("/dev/ttyUSB2");
  EXPECT_GE(com3->findText("/dev/ttyUSB0"), 0);  // the ports the machine has, offered

  Ok(dialog);
  const StoredSection written = m_Store.Section("TX_CTRL");
  EXPECT_EQ(written.Text("COM3", "(none)"), "/dev/ttyUSB1");
  EXPECT_EQ(written.Text("CATDEVICE", "(none)"), "/dev/ttyUSB2");
  EXPECT_EQ(written.Text("COM1", "(none)"), "(none)");  // untouched: not written
  EXPECT_EQ(written.Text("GPIOCHIP", "(none)"), "(none)");
  EXPECT_EQ(TxCtrl(), before);
}

TEST(LeadingNumber, ReadsTheDigitsATextStartsWith) {
  const struct {
    const char* text;
    int number;
  } cases[] = {
      {"400", 400}, {"abc", 0},  {"", 0},      {"12abc", 12}, {" 7", 7}, {"+5", 5},
      {"-3", -3},   {"-", 0},    {"x12", 0},   {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << '"' << c.text << '"';
}

// While the modal dialog runs: the rig is already closed, and the operator
// types a time-out and presses `button`.
void WhenShown(RecordingCommands& commands, const char* button) {
  QTimer::singleShot(0, [&commands, button] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(commands.sent, std::vector<std::string>{"close"});
    Find<QLineEdit>(dialog, "Tx Timeout (seconds)")->setText("90");
    Button(dialog, button)->click();
  });
}

// The rig is closed while the dialog is shown and built again after it,
// whichever button; only OK sends the keys, the time-out as typed.
TEST_F(RigKeyingDialogTest, TheRigIsClosedWhileShownAndOnlyOkSendsTheKeys) {
  GatewayState state;
  state.Update(kAspectControls, [&](GatewayStatus& status) { status = Shown(); });
  const struct {
    const char* button;
    std::vector<std::string> sent;
  } cases[] = {{"Cancel", {"close", "reconfigure"}}, {"OK", {"close", "SetRigSetup", "reconfigure"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    RecordingCommands commands;
    WhenShown(commands, c.button);
    RunRigKeyingDialog(state, commands);
    EXPECT_EQ(commands.sent, c.sent);
    const bool sentTimeout = std::find(commands.rigSetup.begin(), commands.rigSetup.end(),
                                       std::pair<std::string, std::string>("TxTimeout", "90")) !=
                             commands.rigSetup.end();
    EXPECT_EQ(sentTimeout, c.sent.size() == 3);
  }
}

}  // namespace
}  // namespace olvek
