// The commands that change the operator's settings, through the
// controller: a setting that does not read, Line In, a field that fails
// its check, the editors' lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "support/ControllerFixture.h"
#include "support/EventLoop.h"

namespace olvek {
namespace {

class SettingsCommandsTest : public test::ControllerFixture {};

TEST_F(SettingsCommandsTest, ASettingThatDoesNotReadIsLogged) {
  std::ofstream(temp.File("olvek.ini")) << "[TX_CTRL]\nTxTimeout=400 ; s\n";
  SettingsStore handEdited(temp.File("olvek.ini"));
  GatewayController::Options options;
  options.clock = &clock;
  GatewayController controller(handEdited, ui, capture, playback, options);
  ui.Watch(controller.State());
  EXPECT_NE(std::find(ui.events.begin(), ui.events.end(),
                      "settings: TxTimeout=400 ; s in [TX_CTRL] of " + temp.File("olvek.ini") +
                          " is not a number (allowed: a whole number, 0 or more); using 400"),
            ui.events.end());
  ui.Unwatch();
}

TEST_F(SettingsCommandsTest, LineInIsStoredSoonAndTakesEffectAtTheNextStart) {
  Start();
  gateway->SetLineIn(true);
  EXPECT_EQ(ui.messages.back(), "Changes to the Line In Option will take effect next time the program is started");
  EXPECT_TRUE(test::RunUntil([&] {
    MainSettings stored = DefaultMainSettings();
    (void)store->LoadMainSettings(stored);
    return stored.lineIn == 1;
  }));
}

// A field takes effect as it is typed: a value that fails its check is
// published as that field's error and changes nothing, the other fields
// count at once, and Connect and Apply refuse with the field's message.
TEST_F(SettingsCommandsTest, AFieldThatFailsItsCheckIsShownAsSuchAndChangesNothing) {
  Start();
  const MainSettings before = Status().settings;
  ControlValues controls = Status().controls;
  controls.morseWpm = "100";
  controls.reconnect = true;
  controls.morseFrequency = "700";
  gateway->SetControls(controls);
  EXPECT_EQ(Status().fieldErrors,
            (std::vector<FieldError>{{"WPM", "Please enter an integer between 0 and 99.", &ControlValues::morseWpm}}));
  EXPECT_EQ(Status().settings.morseWpm, before.morseWpm);
  EXPECT_EQ(Status().controls.morseWpm, "100");  // shown as typed
  EXPECT_EQ(Status().settings.reconnect, 1);
  EXPECT_EQ(Status().settings.morseFrequency, 700);

  gateway->Apply();
  EXPECT_EQ(ui.messages.back(), "Please enter an integer between 0 and 99.");
  const olvek::Status refused = gateway->Connect();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Reason(), "Please enter an integer between 0 and 99.");
  EXPECT_TRUE(sessions.empty());

  controls.morseWpm = "25";
  gateway->SetControls(controls);
  EXPECT_TRUE(Status().fieldErrors.empty());
  EXPECT_EQ(Status().settings.morseWpm, 25);
}

TEST_F(SettingsCommandsTest, TheEditorsListsReplaceTheSettingsAndTheAnnouncementsAreWrittenSoon) {
  Start();
  std::vector<PresetServer> presets = {{"", 10024, "ROOM1", "one.example", "One"}};
  gateway->SetPresets(presets);
  EXPECT_EQ(Status().settings.presets, presets);

  AnnouncementSettings announcements;
  announcements.idleMessageTick = 30;
  announcements.timed = {{"QA1BC-L", 2, true}};
  announcements.fixedSlots[1] = {"BYE", -1, true};
  gateway->SetAnnouncements(announcements);
  MainSettings stored = DefaultMainSettings();
  ASSERT_TRUE(test::RunUntil([&] {
    (void)store->LoadMainSettings(stored);
    return stored.idleMessageTick == 30;
  }));
  EXPECT_EQ(stored.announcements, announcements.timed);
  EXPECT_EQ(stored.fixedSlots[1].file, "BYE");
  EXPECT_EQ(Status().settings.idleMessageTick, 30);
}

}  // namespace
}  // namespace olvek
