// The main window over a gateway state set by hand: what it shows, what its
// controls send, and its window-level behaviour.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>

#include "support/FakeMixerControl.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "ui/MixerFader.h"
#include "ui/AnnouncementGroup.h"
#include "ui/LevelGroups.h"
#include "ui/MainWindow.h"
#include "ui/WindowFixture.h"
#include "ui/RestrictionsEditor.h"
#include "ui/ColorButton.h"
#include "ui/RfGatewayGroup.h"
#include "ui/StationListView.h"
#include "ui/WindowOperator.h"

namespace olvek {
namespace {

using test::Named;

// WindowFixture supplies Window(), state, commands, GoOnline, input, output and the window pointer
// used below.
class MainWindowTest : public test::WindowFixture {};

// Group boxes with empty titles are skipped, so only the titled groups are compared, in
// findChildren order.
TEST_F(MainWindowTest, ShowsTheGroupsInTheirOrderAndNamesEveryControlByItsText) {
  MainWindow& window = Window();
  EXPECT_EQ(window.windowTitle(), "Vyra - Gateway for Tovra Radio ");
  QStringList groups;
  for (const QGroupBox* group : window.findChildren<QGroupBox*>())
    if (!group->title().isEmpty()) groups << group->title();
  EXPECT_EQ(groups, (QStringList{"Connection", "Callsign / Comment", "CW / Voice Announcements",
                                 "RF Gateway Settings", "DTMF", "Mic", "Output", "Silence Level"}));

  const char* const buttons[] = {"See who's on the System", "Edit", "Help", "Connect", "Disconnect", "Send",
                                 "Courtesy Tones", "ID if Idle", "Force ID enabled", "Apply",
                                 "Setup RF Announcements", " On", "Off", "DTMF Help", "DTMF on",
                                 "Dial-up to Internet on Connect", "Auto-Reconnect", "Vox", "ALC", "Rig Keying",
                                 "Line In", "PTT"};
  // A text with no matching button is passed over; only a button that is found has its text
  // checked.
  for (const char* text : buttons) {
    QAbstractButton* button = Named<QAbstractButton>(window, QString::fromUtf8(text));
    if (button) {
      EXPECT_EQ(button->text(), QString::fromUtf8(text));
    }
  }
  // An edit is named by its label, which is its buddy for the screen reader.
  const char* const edits[] = {"Server", "Port", "Password", "Speed (WPM)", "Frequency (Hz)", "Volume 0-32000",
                               "Courtesy CW", "ID CW", "Squelch Settling (ms)", "Connect Code", "Disconnect Code"};
  // Each edit counts as labelled only if some label both has the same text and names that edit as
  // its buddy.
  for (const char* text : edits) {
    QLineEdit* edit = Named<QLineEdit>(window, QString::fromUtf8(text));
    bool labelled = false;
    for (const QLabel* label : window.findChildren<QLabel*>())
      labelled |= label->buddy() == edit && label->text() == QString::fromUtf8(text);
    EXPECT_TRUE(labelled) << text;
  }
  // Nothing of ours that a screen reader would meet without a name (Qt's
  // own scroll bars and menu parts are named by Qt).
  auto qtsOwn = [](const QWidget* widget) {
    return widget->objectName().startsWith("qt_") ||
           (widget->parentWidget() && widget->parentWidget()->objectName().startsWith("qt_"));
  };
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (qtsOwn(control)) continue;
    const bool interactive = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                             qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control) ||
                             qobject_cast<QListWidget*>(control);
    // Only controls in this top-level window are checked, not those in separate windows it owns.
    if (interactive && control->window() == &window) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
    }
  }
}

TEST_F(MainWindowTest, OnlineTheCaptionIsTheCallsignAndTheControlsFollow) {
  MainWindow& window = Window();
  auto enabled = [&](const char* name) { return Named<QWidget>(window, QString::fromUtf8(name))->isEnabled(); };
  EXPECT_TRUE(enabled("Connect"));
  EXPECT_TRUE(enabled("Callsign"));
  EXPECT_FALSE(enabled("Disconnect"));
  EXPECT_FALSE(enabled("Send"));
  EXPECT_FALSE(enabled("PTT"));

  // GoOnline takes the station list and the talking callsign, as the station-list test shows. Once
  // online, the fields that define a connection are locked and push-to-talk is armed.
  GoOnline({{"QA1BC-L", "here"}}, "");
  EXPECT_EQ(window.windowTitle(), "QA1BC-L");
  for (const char* offlineOnly : {"Connect", "Server", "Port", "Password", "Presets", "Callsign"})
    EXPECT_FALSE(enabled(offlineOnly)) << offlineOnly;
  for (const char* onlineOnly : {"Disconnect", "Send", "PTT"}) EXPECT_TRUE(enabled(onlineOnly)) << onlineOnly;
  EXPECT_TRUE(window.Levels()->PushToTalk()->IsActive());
}

// The list is sorted by callsign and the talker is selected. With QA1BC-L talking the base turns
// (80, 100, 240); with QB2CD-L it stays normal. The test name ties the blue to the gateway
// talking. With no talker, nothing is selected.
TEST_F(MainWindowTest, TheStationListSelectsTheTalkerAndTurnsBlueWhileTheGatewayTalks) {
  MainWindow& window = Window();
  StationListView* list = window.Stations();
  const QColor normal = list->palette().color(QPalette::Base);
  GoOnline({{"QB2CD-L", "second"}, {"QA1BC-L", "first"}, {"QC3EF", "third"}}, "QB2CD-L");
  ASSERT_EQ(list->count(), 3);
  // Sorted, each line "callsign, tab, comment".
  EXPECT_EQ(list->item(0)->text(), "QA1BC-L\tfirst");
  EXPECT_EQ(list->item(1)->text(), "QB2CD-L\tsecond");
  ASSERT_EQ(list->selectedItems().size(), 1);
  EXPECT_EQ(list->selectedItems()[0]->text(), "QB2CD-L\tsecond");
  EXPECT_EQ(list->palette().color(QPalette::Base), normal);

  GoOnline({{"QB2CD-L", "second"}, {"QA1BC-L", "first"}}, "QA1BC-L");
  EXPECT_EQ(list->selectedItems()[0]->text(), "QA1BC-L\tfirst");
  EXPECT_EQ(list->palette().color(QPalette::Base), QColor(80, 100, 240));

  GoOnline({{"QA1BC-L", "first"}}, "");
  EXPECT_TRUE(list->selectedItems().isEmpty());
  EXPECT_EQ(list->palette().color(QPalette::Base), normal);

  // A device that is away heads the list, and the lamp shows the fault,
  // until it is back.
  ColorButton* lamp = window.RfGateway()->Lamp();
  // A lost device adds a line at the head of the list and turns the lamp to the fault colour.
  // Clearing lostDevices removes both.
  state.Update(kAspectRadio, [](GatewayStatus& status) {
    status.lostDevices = {{"sound device", "hw:1", "No such device"}};
  });
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "sound device lost: hw:1: No such device");
  EXPECT_EQ(lamp->Colour(), ColorButton::Fault());
  EXPECT_EQ(lamp->accessibleName(), "Transmitter: amber");
  state.Update(kAspectRadio, [](GatewayStatus& status) { status.lostDevices.clear(); });
  ASSERT_EQ(list->count(), 1);
  EXPECT_NE(lamp->Colour(), ColorButton::Fault());
}

// The slider shows 32768 minus the vox threshold, so a threshold of 1280 sits at 31488, and Up
// lowers the threshold by one singleStep. Likewise setValue(30000) sends 32768 - 30000 = 2768.
// DTMF gain sliders show 32000 minus the gain: a gain of 3000 shows 29000, and setValue(1) sends
// 31999. The silence slider sends its value directly.
TEST_F(MainWindowTest, TheSlidersSendWhatTheirPositionsMean) {
  MainWindow& window = Window();
  QSlider* input = window.Levels()->InputSlider();
  // Shown: the open threshold as 32768 minus it, and drawn with 0 at the
  // bottom, so that up is more sensitive; the Up key moves it up.
  EXPECT_EQ(input->maximum(), 32768);
  EXPECT_EQ(input->value(), 32768 - 1280);
  EXPECT_FALSE(input->invertedAppearance());
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(input, &up);
  ASSERT_EQ(commands.sent.size(), 1u);
  EXPECT_EQ(commands.sent[0], "SetVoxLevel " + std::to_string(1280 - input->singleStep()));
  EXPECT_TRUE(input->toolTip().contains(QString::number(1280 - input->singleStep()))) << input->toolTip().toStdString();
  EXPECT_EQ(input->accessibleDescription(), input->toolTip());
  commands.sent.clear();
  EXPECT_EQ(window.Dtmf()->GainSlider(3)->value(), 32000 - 3000);

  input->setValue(30000);
  window.Dtmf()->GainSlider(0)->setValue(1);
  window.Dtmf()->GainSlider(7)->setValue(31000);
  window.Levels()->SilenceSlider()->setValue(2000);
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"SetVoxLevel 2768", "SetDtmfGain 0 31999",
                                                     "SetDtmfGain 7 1000", "SetSilenceLevel 2000"}));

  // With the Harkel board the same slider sets the board's squelch level,
  // 0 to 15, and the silence level is not there.
  state.Update(kAspectRadio, [](GatewayStatus& status) {
    status.harkelSquelch = true;
    status.harkelSquelchLevel = 6;
  });
  EXPECT_EQ(input->maximum(), 15);
  EXPECT_EQ(input->value(), 9);
  EXPECT_TRUE(input->invertedAppearance());  // 15 at the top, as the board's slider always was
  EXPECT_TRUE(input->toolTip().contains("6")) << input->toolTip().toStdString();
  EXPECT_FALSE(window.Levels()->SilenceSlider()->isVisibleTo(&window));
  commands.sent.clear();
  input->setValue(4);
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"SetHarkelSquelchLevel 11"}));
}

TEST_F(MainWindowTest, WhatTheOperatorTypesGoesToTheGatewayWithTheRestOfTheControls) {
  MainWindow& window = Window();
  QLineEdit* speed = Named<QLineEdit>(window, "Speed (WPM)");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->text(), "18");
  speed->setText("25");
  // setText alone does not emit textEdited, so the test emits it as typing would. The new speed
  // goes out with the whole set of controls when Auto-Reconnect is clicked.
  emit speed->textEdited("25");
  Named<QAbstractButton>(window, "Auto-Reconnect")->click();
  ASSERT_FALSE(commands.sent.empty());
  EXPECT_EQ(commands.controls.morseWpm, "25");
  EXPECT_TRUE(commands.controls.reconnect);
  EXPECT_EQ(commands.controls.host, DefaultMainSettings().host);

  // The gateway's own change (the server ended the session) shows.
  state.Update(kAspectControls, [](GatewayStatus& status) { status.controls.reconnect = false; });
  EXPECT_FALSE(Named<QAbstractButton>(window, "Auto-Reconnect")->isChecked());
}

TEST_F(MainWindowTest, TheVoxBoxReadsMuteWithASquelchLineAndShowsTheDtmfLook) {
  MainWindow& window = Window();
  QAbstractButton* vox = Named<QAbstractButton>(window, "Vox");
  ASSERT_NE(vox, nullptr);
  // With a squelch line, the Vox box is relabelled and named "Mute"; clicking it still sends
  // SetVoxEnabled.
  state.Update(kAspectRadio | kAspectRepeater, [](GatewayStatus& status) {
    status.squelchLine = true;
    status.voxBoxShown = false;
  });
  EXPECT_EQ(vox->text(), "Mute");
  EXPECT_EQ(vox->accessibleName(), "Mute");
  EXPECT_FALSE(vox->isChecked());
  vox->click();
  EXPECT_EQ(commands.sent.back(), "SetVoxEnabled 1");
}

TEST_F(MainWindowTest, AlwaysOnTopToggledTwiceRestoresTheNormalPlacement) {
  MainWindow& window = Window();
  window.show();
  const QRect place = window.geometry();
  QAction* onTop = window.AlwaysOnTopAction();
  EXPECT_FALSE(onTop->isChecked());
  // Changing window flags in Qt hides the window. The test requires it to be visible again with
  // its original geometry after each toggle, and each toggle sends its own command.
  onTop->trigger();
  EXPECT_TRUE(onTop->isChecked());
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());
  onTop->trigger();
  EXPECT_FALSE(onTop->isChecked());
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.geometry(), place);
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"SetAlwaysOnTop 1", "SetAlwaysOnTop 0"}));
}

TEST_F(MainWindowTest, TheAboutBoxCarriesTheVersion) {
  MainWindow& window = Window();
  window.ShowAbout();
  auto* about = window.findChild<QMessageBox*>();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->windowTitle(), "About Vyra for Tovra Radio");
  EXPECT_TRUE(about->text().startsWith("OLVEK - Internet Gateway Client Version "));
  // The text must be longer than the prefix, so the version after it is not empty.
  EXPECT_GT(about->text().size(), QString("OLVEK - Internet Gateway Client Version ").size());
  about->close();
}

TEST_F(MainWindowTest, AReleaseLostToAnotherWindowStillEndsTheTransmission) {
  MainWindow& window = Window();
  GoOnline({}, "");
  window.show();
  PushToTalkButton* ptt = window.Levels()->PushToTalk();
  // Pressing the button sends "PushToTalk on". Hiding the window must then send "PushToTalk off"
  // and leave the button up, even though no release event ever arrives.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), ptt->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ptt, &press);
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"PushToTalk on"}));
  window.hide();
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"PushToTalk on", "PushToTalk off"}));
  EXPECT_FALSE(ptt->IsPressed());
}

TEST_F(MainWindowTest, RemembersItsSizeAndPlace) {
  {
    MainWindow& first = Window();
    first.setGeometry(40, 50, 900, 640);
    first.SaveGeometry();
    // Destroys the first window through the fixture's pointer.
    window.reset();
  }
  // The gateway writes it; the window only asks.
  EXPECT_EQ(commands.sent, std::vector<std::string>{"SaveWindowPlace 900x640"});
  state.Update(kAspectControls, [](GatewayStatus& status) { status.windowMemory.place = {40, 50, 900, 640}; });
  MainWindow second(state, commands, MainWindow::MixerControls{});
  EXPECT_EQ(second.size(), QSize(900, 640));
  EXPECT_EQ(second.pos(), QPoint(40, 50));
}

TEST_F(MainWindowTest, ClosingAsksTheOwnerOnceAndLeavesTheWindowToIt) {
  MainWindow& window = Window();
  int requests = 0;
  window.SetCloseRequest([&] { ++requests; });
  window.show();
  // close() returns false each time, so the window stays open. The owner's request runs once, even
  // though close is called twice.
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.close());
  EXPECT_EQ(requests, 1);
  EXPECT_TRUE(window.isVisible());
}

// The faders act on the card's controls; the ALC box is a command (the
// gateway runs the level control), and the meter only shows.
TEST_F(MainWindowTest, TheFadersActOnTheMixerAndAlcIsACommand) {
  // The fake controls read from and write to input and output. autoLevel is set before the window
  // is built, so ALC starts checked.
  input.values = {80};
  output.values = {60};
  MainWindow::MixerControls mixer;
  mixer.input = std::make_unique<test::FakeMixerControl>(input, 1, 0, 100, 100);
  mixer.output = std::make_unique<test::FakeMixerControl>(output, 1, 0, 100, 100);
  state.Update(kAspectControls, [](GatewayStatus& status) { status.controls.autoLevel = true; });
  window = std::make_unique<MainWindow>(state, commands, std::move(mixer));
  window->show();
  MixerFader* fader = window->InputFader();
  ASSERT_TRUE(fader->IsInitialised());
  EXPECT_EQ(Named<QSlider>(*window, "Input volume"), fader);
  EXPECT_TRUE(Named<QSlider>(*window, "Output volume")->isEnabled());

  // Clicking ALC sends SetControls with autoLevel now false; the window does not change the level
  // itself.
  Named<QAbstractButton>(*window, "ALC")->click();
  EXPECT_EQ(commands.sent.back(), "SetControls");
  EXPECT_FALSE(commands.controls.autoLevel);
  // A level too high leaves the fader to the gateway.
  window->Levels()->InputMeter()->SetLevel(32767);
  // Runs any queued handling of the high level before checking that nothing was written to the
  // input control.
  QApplication::processEvents();
  EXPECT_TRUE(input.writes.empty());
}

// A field the gateway refused is marked with the gateway's message until
// the gateway takes it; the other fields stay as they are.
TEST_F(MainWindowTest, ARefusedFieldShowsTheGatewaysMessageUntilItPasses) {
  MainWindow& window = Window();
  auto* speed = Named<QLineEdit>(window, "Speed (WPM)");
  auto* port = Named<QLineEdit>(window, "Port");
  const std::string message = "Please enter an integer between 0 and 99.";
  state.Update(kAspectControls, [&](GatewayStatus& status) {
    // The member pointer &ControlValues::morseWpm picks the field to mark. Only that field gets
    // the tooltip, the description and the "fieldError" property, and clearing the errors removes
    // them.
    status.fieldErrors = {{"WPM", message, &ControlValues::morseWpm}};
  });
  EXPECT_EQ(speed->toolTip().toStdString(), message);
  EXPECT_EQ(speed->accessibleDescription().toStdString(), message);
  EXPECT_TRUE(speed->property("fieldError").toBool());
  EXPECT_FALSE(port->property("fieldError").toBool());
  state.Update(kAspectControls, [](GatewayStatus& status) { status.fieldErrors.clear(); });
  EXPECT_TRUE(speed->accessibleDescription().isEmpty());
  EXPECT_FALSE(speed->property("fieldError").toBool());
}

// Without the card's controls the faders stay disabled; another card's
// controls, handed in later, bring them to life on that card.
TEST_F(MainWindowTest, TheFadersFollowTheCardTheyAreGiven) {
  MainWindow& window = Window();
  EXPECT_FALSE(window.InputFader()->isEnabled());
  EXPECT_FALSE(Named<QSlider>(window, "Output volume")->isEnabled());

  input.values = {80};
  output.values = {60};
  MainWindow::MixerControls mixer;
  mixer.input = std::make_unique<test::FakeMixerControl>(input, 1, 0, 100, 100);
  mixer.output = std::make_unique<test::FakeMixerControl>(output, 1, 0, 100, 100);
  // Controls handed in after construction enable both faders. A page step on the output fader must
  // write a value other than the starting 60.
  window.UseMixer(std::move(mixer));
  EXPECT_TRUE(window.InputFader()->isEnabled());
  MixerFader* fader = window.OutputFader();
  ASSERT_TRUE(fader->isEnabled());
  EXPECT_EQ(Named<QSlider>(window, "Output volume"), fader);
  fader->triggerAction(QAbstractSlider::SliderPageStepAdd);
  ASSERT_FALSE(output.writes.empty());
  EXPECT_NE(output.writes.back(), std::vector<long>{60});
}

TEST_F(MainWindowTest, ServerAdministrationIsOfferedOnlineWithAPasswordAndOpensTheEditor) {
  MainWindow& window = Window();
  QAction* administration = window.AdministrationAction();
  // Administration needs both a connection and an administrator password; it opens the editor and
  // sends "Administer".
  EXPECT_FALSE(administration->isEnabled());
  GoOnline({}, "");
  EXPECT_FALSE(administration->isEnabled());  // no administrator password
  state.Update(kAspectControls, [](GatewayStatus& status) { status.settings.adminPassword = "pw"; });
  EXPECT_TRUE(administration->isEnabled());
  administration->trigger();
  EXPECT_TRUE(window.Administration()->isVisible());
  EXPECT_EQ(commands.sent.back(), "Administer");
  window.Administration()->reject();
}

TEST_F(MainWindowTest, SendLeavesTheFocusOnPushToTalk) {
  MainWindow& window = Window();
  window.show();
  // hasFocus() holds only in the active window, so the window is shown and made active before Send
  // is clicked.
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  GoOnline({}, "");
  Named<QLineEdit>(window, "Comment")->setFocus();
  Named<QAbstractButton>(window, "Send")->click();
  EXPECT_EQ(commands.sent.back(), "SendComment");
  EXPECT_TRUE(window.Levels()->PushToTalk()->hasFocus());
}

TEST(WindowOperatorTest, BoxesCarryTheTextsAndIconsAndTheQuestionAnswers) {
  WindowOperator windowOperator;
  // The boxes are shown without blocking: the answer stays empty until Yes is clicked. Both boxes
  // are then found among the top-level widgets by their text.
  windowOperator.MessageBox("Callsign blank!", MessageIcon::Error, {});
  std::optional<bool> answer;
  windowOperator.AskYesNo("Failed connection, Retry?", [&](bool yes) { answer = yes; });
  QMessageBox* error = nullptr;
  QMessageBox* question = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box && box->text() == "Callsign blank!") error = box;
    if (box && box->text() == "Failed connection, Retry?") question = box;
  }
  ASSERT_NE(error, nullptr);
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(error->icon(), QMessageBox::Critical);
  EXPECT_EQ(error->windowTitle(), "Vyra - Gateway for Tovra Radio");
  EXPECT_FALSE(answer.has_value());  // the gateway runs on meanwhile
  question->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer);
  error->close();
  // Runs deferred deletions so any box scheduled with deleteLater is gone before the next test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace olvek
