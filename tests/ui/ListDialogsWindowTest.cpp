// The main window's "Edit" and "Setup RF Announcements" buttons open the
// list editors on the gateway's current values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/MainWindow.h"
#include "ui/ModalDriver.h"
#include "ui/RecordingCommands.h"

namespace olvek {
namespace {

using test::Find;
using test::WhenModal;

class ListDialogsWindowTest : public ::testing::Test {
 protected:
  // ~0u sets every aspect bit, so the window sees all fields as changed. The announcements are
  // given out of tick order. Host, port and room are set so that the preset Add proposes can be
  // checked as "abc - DEF" on port 5300.
  ListDialogsWindowTest() {
    state.Update(~0u, [](GatewayStatus& status) {
      status.settings = DefaultMainSettings();
      status.settings.idleMessageTick = 90;
      status.settings.announcements = {{"DE QA1BC", 3, true}, {"QRV", 2, true}};
      status.controls = ControlsOf(status.settings);
      status.controls.host = "abc";
      status.controls.port = "5300";
      status.controls.room = "DEF";
    });
  }

  GatewayState state;
  RecordingCommands commands;
};

// The inner WhenModal handles the preset dialog that Add opens while the editor's own handler is
// still running. OK then sends one more preset than before, built from the window's connection
// fields.
TEST_F(ListDialogsWindowTest, EditOpensThePresetEditorOnTheCurrentList) {
  MainWindow window(state, commands, MainWindow::MixerControls{});
  const std::vector<PresetServer> presets = state.Status().settings.presets;
  ASSERT_FALSE(presets.empty());
  // Cleared so that only the command caused by the editor's OK is compared.
  commands.sent.clear();
  WhenModal([&](QDialog& editor) {
    EXPECT_EQ(editor.windowTitle(), "Edit Preset Servers");
    auto* list = Find<QListWidget>(editor, "Preset Servers");
    EXPECT_EQ(list->count(), static_cast<int>(presets.size()));
    EXPECT_EQ(list->item(0)->text(), QString::fromStdString("0 : " + presets[0].name));
    WhenModal([](QDialog& preset) {
      // Add offers the connection the window shows.
      EXPECT_EQ(Find<QLineEdit>(preset, "Name")->text(), "abc - DEF");
      EXPECT_EQ(Find<QLineEdit>(preset, "Port")->text(), "5300");
      Find<QPushButton>(preset, "OK")->click();
    });
    Find<QPushButton>(editor, "Add")->click();
    Find<QPushButton>(editor, "OK")->click();
  });
  Find<QPushButton>(window, "Edit")->click();
  EXPECT_EQ(commands.sent, std::vector<std::string>{"SetPresets " + std::to_string(presets.size() + 1)});
  ASSERT_EQ(commands.presets.size(), presets.size() + 1);
  EXPECT_EQ(commands.presets.back(), (PresetServer{"", 5300, "DEF", "abc", "abc - DEF"}));
}

// OK with no edits still sends the list, sorted by tick: "QRV" at 2 comes before "DE QA1BC" at 3.
// The fixed slots are taken unchanged from the current settings.
TEST_F(ListDialogsWindowTest, SetupRfAnnouncementsOpensTheDialogOnTheCurrentValues) {
  MainWindow window(state, commands, MainWindow::MixerControls{});
  commands.sent.clear();
  WhenModal([](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Announcements");
    EXPECT_EQ(Find<QLineEdit>(dialog, "Announcement TickTime (Seconds)")->text(), "90");
    EXPECT_EQ(Find<QTreeWidget>(dialog, "Announcements")->topLevelItemCount(), 2);
    Find<QPushButton>(dialog, "OK")->click();
  });
  Find<QPushButton>(window, "Setup RF Announcements")->click();
  const MainSettings& settings = state.Status().settings;
  EXPECT_EQ(commands.sent, std::vector<std::string>{"SetAnnouncements 2"});
  EXPECT_EQ(commands.announcements,
            (AnnouncementSettings{90, {{"QRV", 2, true}, {"DE QA1BC", 3, true}}, settings.fixedSlots}));
}

}  // namespace
}  // namespace olvek
