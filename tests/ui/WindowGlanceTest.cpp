// What the operator reads off the window at a glance: the status line, the
// log pane, texts that fit a small screen, labelled levels, and message
// boxes that go once their cause has.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QToolButton>

#include "gateway/DeviceHealth.h"
#include "platform/Log.h"
#include "ui/LevelGroups.h"
#include "ui/LogPane.h"
#include "ui/MainWindow.h"
#include "ui/StatusLine.h"
#include "ui/WindowFixture.h"
#include "ui/WindowOperator.h"

namespace olvek {
namespace {

// Builds on WindowFixture, so each test has the window over a hand-set state with its commands
// recorded.
class WindowGlanceTest : public test::WindowFixture {
 protected:
  // The boxes the operator sees now.
  static std::vector<QMessageBox*> Boxes() {
    // Pending deferred deletes are run first, so a box already closed and queued for deletion is
    // gone before the top-level widgets are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QMessageBox*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) boxes.push_back(box);
    return boxes;
  }
};

TEST_F(WindowGlanceTest, TheStatusLineSaysWhatTheGatewayDoes) {
  // The status line shows only the time of day of this instant, as "10:41:05" in the retrying
  // case.
  const int64_t retryAt = QDateTime(QDate(2026, 12, 14), QTime(10, 41, 5)).toMSecsSinceEpoch();
  auto at = [](LinkState link) {
    return [link](GatewayStatus& status) {
      status.link = link;
      status.server = "127.0.0.1";
      status.port = 10024;
      status.room = "DEMO";
    };
  };
  // A default status, with no server set, shows just "Offline", with no address part.
  const struct {
    const char* name;
    std::function<void(GatewayStatus&)> set;
    const char* shown;
  } cases[] = {
      {"never connected", [](GatewayStatus&) {}, "Offline"},
      {"offline, with the reason",
       [&](GatewayStatus& status) {
         at(LinkState::Offline)(status);
         status.statusText = "Unable to connect to the Server";
       },
       "Offline: Unable to connect to the Server · 127.0.0.1:10024 / DEMO"},
      {"offline, trying again",
       [&](GatewayStatus& status) {
         at(LinkState::Offline)(status);
         status.statusText = "Unable to connect to the Server";
         // With a next attempt set, ", next try at" and its time follow the reason, still before
         // the address part.
         status.nextAttemptWallMs = retryAt;
       },
       "Offline: Unable to connect to the Server, next try at 10:41:05 · 127.0.0.1:10024 / DEMO"},
      {"connecting", at(LinkState::Connecting), "Connecting · 127.0.0.1:10024 / DEMO"},
      {"online, nobody talks", at(LinkState::Online), "Online · 127.0.0.1:10024 / DEMO"},
      {"online, a station talks",
       [&](GatewayStatus& status) {
         at(LinkState::Online)(status);
         // The talker is also in the station list here, unlike ECHO below.
         status.stations = {{"QB2CD-L", ""}};
         status.talker = "QB2CD-L";
       },
       "Online · 127.0.0.1:10024 / DEMO · talking: QB2CD-L"},
      // ECHO is not in the station list, so only this line shows it.
      {"online, ECHO talks",
       [&](GatewayStatus& status) {
         at(LinkState::Online)(status);
         status.talker = "ECHO";
       },
       "Online · 127.0.0.1:10024 / DEMO · talking: ECHO"},
      {"transmitter disabled, a device away",
       [&](GatewayStatus& status) {
         at(LinkState::Online)(status);
         // Each lost device is added after "transmitter disabled" in list order, as "kind lost:
         // name: reason", all joined by " · ".
         status.transmitterDisabled = true;
         status.lostDevices = {{"sound device", "hw:1", "No such device"},
                               {"keying port", "/dev/ttyUSB0", "Input/output error"}};
       },
       "Online · 127.0.0.1:10024 / DEMO · transmitter disabled · sound device lost: hw:1: No such device · "
       "keying port lost: /dev/ttyUSB0: Input/output error"},
  };
  MainWindow& window = Window();
  for (const auto& c : cases) {
    state.Update(kAspectLink | kAspectRoom | kAspectRadio, [&](GatewayStatus& status) {
      // Each case starts from an empty status, so nothing from an earlier case carries over into
      // its line.
      status = GatewayStatus{};
      c.set(status);
    });
    EXPECT_EQ(window.Status()->text().toStdString(), c.shown) << c.name;
    // The accessible name follows the text, so a screen reader reads the same line the operator
    // sees.
    EXPECT_EQ(window.Status()->accessibleName(), window.Status()->text()) << c.name;
  }
}

TEST_F(WindowGlanceTest, TheLogPaneHoldsTheNewestLinesWithTheLogsTimesAndCopies) {
  MainWindow& window = Window();
  LogPane* pane = window.Log();
  QPlainTextEdit* lines = pane->Lines();
  EXPECT_TRUE(lines->isReadOnly());

  // The pane shows the log's own time for the line, LogTimeText of its wall time, then a space and
  // the text.
  state.Log("connecting to 127.0.0.1:10024 as QA1BC-L");
  ASSERT_EQ(state.Status().log.size(), 1u);
  const LogLine& first = state.Status().log.front();
  EXPECT_EQ(lines->toPlainText().toStdString(),
            LogTimeText(first.wallMs) + " connecting to 127.0.0.1:10024 as QA1BC-L");

  // More than the state keeps: the pane keeps as many, the newest last.
  const int more = static_cast<int>(GatewayState::kLogLines) + 20;
  for (int i = 1; i <= more; ++i) state.Log("line " + std::to_string(i));
  EXPECT_EQ(lines->blockCount(), static_cast<int>(GatewayState::kLogLines));
  EXPECT_TRUE(lines->document()->lastBlock().text().endsWith(" line " + QString::number(more)));
  EXPECT_TRUE(lines->document()->firstBlock().text().endsWith(" line 21"));

  // Read-only still lets a selection be copied to the clipboard.
  lines->selectAll();
  lines->copy();
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QString("line %1").arg(more)));

  // Shown first, since a widget in a hidden window never reads as visible, fold or not.
  window.show();
  pane->Fold()->click();
  EXPECT_FALSE(lines->isVisible());
  pane->Fold()->click();
  EXPECT_TRUE(lines->isVisible());
}

// At 1024 x 600 every control gets at least the room its text needs; the
// window scrolls up and down where the screen is short, never sideways.
TEST_F(WindowGlanceTest, NothingIsCutAt1024By600) {
  MainWindow& window = Window();
  // The widest status this window has to show: a reason, a retry time, a long server name and a
  // lost device.
  state.Update(kAspectLink | kAspectRadio, [](GatewayStatus& status) {
    status.link = LinkState::Offline;
    status.statusText = "Unable to connect to the Server";
    status.server = "europe.vyra-network.org";
    status.port = 10024;
    status.room = "ENGLISH";
    status.nextAttemptWallMs = QDateTime::currentMSecsSinceEpoch();
    status.lostDevices = {{"sound device", "plughw:CARD=Device,DEV=0", "No such device"}};
  });
  window.resize(1024, 600);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(window.size(), QSize(1024, 600));  // not held larger by its own minimum
  // The window's content sits in a scroll area; its least width must fit the viewport so that no
  // horizontal bar is needed.
  auto* scroll = qobject_cast<QScrollArea*>(window.centralWidget());
  ASSERT_NE(scroll, nullptr);
  EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  for (QWidget* widget : scroll->widget()->findChildren<QWidget*>()) {
    // A combo box's own edit sits inside its frame.
    if (!widget->isVisible() || widget->objectName().startsWith("qt_") ||
        qobject_cast<QComboBox*>(widget->parentWidget()))
      continue;
    // The larger of the size hint and any minimum set, in each direction; an invalid size means
    // the widget asks for no room.
    const QSize least = widget->minimumSizeHint().expandedTo(widget->minimumSize());
    if (!least.isValid()) continue;
    EXPECT_GE(widget->width(), least.width()) << widget->metaObject()->className() << " "
                                              << widget->accessibleName().toStdString();
    EXPECT_GE(widget->height(), least.height()) << widget->metaObject()->className() << " "
                                                << widget->accessibleName().toStdString();
  }
  // The callsign field shows a nine-character callsign with its -L whole.
  auto* callsign = test::Named<QLineEdit>(window, "Callsign");
  ASSERT_NE(callsign, nullptr);
  // Nine characters, the longest callsign allowed for here, must fit inside the frame's contents
  // with room to spare.
  const QString longest = QStringLiteral("QA12BCD-L");
  EXPECT_GT(callsign->contentsRect().width(), callsign->fontMetrics().horizontalAdvance(longest));
}

TEST_F(WindowGlanceTest, TheDtmfSlidersCarryTheirTonesAndEverySliderSaysItsValue) {
  MainWindow& window = Window();
  DtmfGroup* dtmf = window.Dtmf();
  for (int tone = 0; tone < DtmfGroup::kTones; ++tone) {
    // The label is found as the buddy of the tone's gain slider; its text may break over two
    // lines, so the newline is read as a space.
    const QString hz = QString::number(DtmfGroup::kToneHz[static_cast<size_t>(tone)]) + " Hz";
    const QLabel* label = nullptr;
    for (const QLabel* candidate : dtmf->findChildren<QLabel*>())
      if (candidate->buddy() == dtmf->GainSlider(tone)) label = candidate;
    ASSERT_NE(label, nullptr) << tone;
    EXPECT_EQ(label->accessibleName(), hz);
    EXPECT_EQ(QString(label->text()).replace('\n', ' '), hz);
  }
  // A gain of 3000 by default; the slider says so, and follows a move.
  QSlider* gain = dtmf->GainSlider(2);
  EXPECT_TRUE(gain->toolTip().startsWith("DTMF 852 Hz gain: 3000")) << gain->toolTip().toStdString();
  // The slider runs inverted: a value of 20000 reads as a gain of 32000 − 20000 = 12000.
  gain->setValue(32000 - 12000);
  EXPECT_TRUE(gain->toolTip().startsWith("DTMF 852 Hz gain: 12000")) << gain->toolTip().toStdString();
  EXPECT_EQ(gain->accessibleDescription(), gain->toolTip());

  // Every slider and every control of ours says what it is for.
  for (QWidget* control : window.findChildren<QWidget*>()) {
    const bool ours = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                      qobject_cast<QAbstractSlider*>(control);
    // Only controls in the main window itself count, not in its boxes, and not Qt's own parts or
    // their children.
    if (!ours || control->window() != &window || control->objectName().startsWith("qt_")) continue;
    if (control->parentWidget() && control->parentWidget()->objectName().startsWith("qt_")) continue;
    if (qobject_cast<QLineEdit*>(control) && qobject_cast<QComboBox*>(control->parentWidget())) continue;
    EXPECT_FALSE(control->toolTip().isEmpty()) << control->accessibleName().toStdString();
    if (qobject_cast<QAbstractSlider*>(control)) {
      EXPECT_EQ(control->accessibleDescription(), control->toolTip()) << control->accessibleName().toStdString();
    }
  }
}

TEST_F(WindowGlanceTest, ABoxGoesWhenItsCauseHas) {
  MainWindow& window = Window();
  WindowOperator boxes;
  boxes.SetParent(&window);

  // The card fails: its error is shown, then the card counts as away.
  state.Set(&GatewayStatus::deviceStatus, std::string("No Sound Device"), kAspectRadio);
  boxes.MessageBox("No Sound Device", MessageIcon::Error, {});
  boxes.MessageBox("Callsign blank!", MessageIcon::Error, {});
  state.Update(kAspectRadio, [](GatewayStatus& status) {
    status.lostDevices = {{kSoundDeviceKind, "hw:1", "No such device"}};
  });
  ASSERT_EQ(Boxes().size(), 2u);
  // With the card back the error box goes, while the callsign box stays until the operator closes
  // it.
  state.Update(kAspectRadio, [](GatewayStatus& status) { status.lostDevices.clear(); });
  auto shown = Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->text(), "Callsign blank!");  // its cause is the operator's to mend
  shown[0]->close();

  // The question about a failed connection, while the gateway still tries.
  state.Set(&GatewayStatus::link, LinkState::Connecting, kAspectLink);
  int answers = 0;
  boxes.AskYesNo("Failed connection, Retry?", [&](bool) { ++answers; });
  ASSERT_EQ(Boxes().size(), 1u);
  state.Set(&GatewayStatus::link, LinkState::Online, kAspectLink);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(answers, 0);  // moot, so unanswered
}

}  // namespace
}  // namespace olvek
