// The announcements dialog over copies of the settings, and the edit
// dialog's rules: the tick of special messages, Morse text, the wave file
// check and browsing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>

#include "support/TempDir.h"
#include "ui/AnnouncementDialogs.h"
#include "ui/ModalDriver.h"
#include "ui/RecordingCommands.h"

namespace olvek {
namespace {

using test::Find;
using test::WhenModal;

// Indices into fixedSlots: kConnect is the slot the list dialog edits and the expected settings
// overwrite, and kHelp and kError are the two slots the visibility test expects to have hidden
// buttons.
constexpr size_t kHelp = 0, kDisconnect = 1, kConnect = 13, kError = 14;

class AnnouncementDialogsTest : public ::testing::Test {
 protected:
  // Both timed announcements are given out of tick order, {wave, 5} before {"CQ CQ", 1}, so the
  // expected rows "1|CQ CQ" then "5|wave" show that the list dialog sorts by tick. Each fixed slot
  // holds "slotN" at tick -1 as Morse, so an edit dialog opened on slot 13 can be recognised by
  // the text "slot13".
  AnnouncementDialogsTest() {
    // The temporary stream is closed at the end of the statement, so the wave file exists on disk
    // before any edit dialog checks for it.
    std::ofstream(m_Wave) << "RIFF";
    m_Settings.idleMessageTick = 45;
    m_Settings.timed = {{m_Wave, 5, false}, {"CQ CQ", 1, true}};
    for (size_t slot = 0; slot < m_Settings.fixedSlots.size(); ++slot)
      m_Settings.fixedSlots[slot] = {"slot" + std::to_string(slot), -1, true};
  }

  // A chooser that answers as told and notes the name it started from.
  WaveFileChooser Chooser(QString answer) {
    // The answer is returned as given; an empty answer is what the cancelled-browse case uses, and
    // that case expects nothing in the dialog to change.
    return [this, answer](QWidget*, const QString& initial) {
      m_ChooserStartedAt = initial;
      return answer;
    };
  }
  // Each announcement the dialog asks to play is appended to m_Played, so a test can check both
  // the count and the exact value played.
  AnnouncementPlayer Recorder() {
    return [this](const Announcement& slot) { m_Played.push_back(slot); };
  }

  // m_Wave is built from m_Dir, so m_Dir must stay declared first: members are initialised in
  // declaration order.
  test::TempDir m_Dir{"olvek-announce"};
  std::string m_Wave = m_Dir.File("id.wav");
  AnnouncementSettings m_Settings;
  // Starts as a text no dialog would pass, so a chooser that was never called can be told from one
  // started at an empty name.
  QString m_ChooserStartedAt = "(never asked)";
  std::vector<Announcement> m_Played;
};

// Returns one "tick|file" string per top-level row in displayed order, so a single comparison
// checks both the sort order and the contents.
QStringList Rows(const QTreeWidget* list) {
  QStringList rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
  return rows;
}

QPushButton* Press(const QWidget& dialog, const char* text) { return Find<QPushButton>(dialog, text); }

// In the list dialog: a new Morse announcement at tick 0, the one at tick 5
// deleted, the one at tick 1 moved to 8, the connect message made Morse
// text, the tick time 30.
void EditTheAnnouncements(QDialog& dialog, const std::string& wave) {
  EXPECT_EQ(dialog.windowTitle(), "Announcements");
  auto* list = Find<QTreeWidget>(dialog, "Announcements");
  EXPECT_EQ(list->headerItem()->text(0), "Tick No.");
  EXPECT_EQ(list->headerItem()->text(1), "Filename");
  EXPECT_EQ(Rows(list), (QStringList{"1|CQ CQ", "5|" + QString::fromStdString(wave)}));
  EXPECT_EQ(Find<QLineEdit>(dialog, "Announcement TickTime (Seconds)")->text(), "45");
  Find<QLineEdit>(dialog, "Announcement TickTime (Seconds)")->setText("30");

  // WhenModal queues the handler before the click, because the edit dialog's exec blocks until the
  // handler presses OK. A new announcement is expected to start at tick "1" with empty text.
  WhenModal([](QDialog& edit) {
    EXPECT_EQ(Find<QLineEdit>(edit, "Announce at Tick ")->text(), "1");
    EXPECT_EQ(Find<QLineEdit>(edit, "Wave File")->text(), "");
    Find<QLineEdit>(edit, "Announce at Tick ")->setText("0");
    Find<QCheckBox>(edit, "Generate Morse Announcement")->click();
    Find<QLineEdit>(edit, "Wave File")->setText("QRZ");
    Find<QPushButton>(edit, "OK")->click();
  });
  // The new row at tick 0 sorts ahead of the two existing rows.
  Press(dialog, "New")->click();
  EXPECT_EQ(Rows(list), (QStringList{"0|QRZ", "1|CQ CQ", "5|" + QString::fromStdString(wave)}));

  // After the insert, row 2 is the wave file at tick 5. Deleting the last row leaves no row
  // current.
  list->setCurrentItem(list->topLevelItem(2));
  Press(dialog, "Delete")->click();
  EXPECT_EQ(list->currentItem(), nullptr);  // the last line went

  // Row 1 is "CQ CQ". Moving it from tick 1 to tick 8 keeps it after "0|QRZ", so the expected rows
  // show the edit but no reordering.
  list->setCurrentItem(list->topLevelItem(1));
  WhenModal([](QDialog& edit) {
    EXPECT_EQ(Find<QLineEdit>(edit, "Announce at Tick ")->text(), "1");
    EXPECT_EQ(Find<QLineEdit>(edit, "Wave File")->text(), "CQ CQ");
    EXPECT_TRUE(Find<QCheckBox>(edit, "Generate Morse Announcement")->isChecked());
    Find<QLineEdit>(edit, "Announce at Tick ")->setText("8");
    Find<QPushButton>(edit, "OK")->click();
  });
  Press(dialog, "Edit")->click();
  EXPECT_EQ(Rows(list), (QStringList{"0|QRZ", "8|CQ CQ"}));

  // The Connect Message button edits fixed slot kConnect. Its text starts as the fixture's
  // "slot13", and it adds no row to the list.
  WhenModal([](QDialog& edit) {
    EXPECT_EQ(Find<QLineEdit>(edit, "Wave File")->text(), "slot13");
    Find<QLineEdit>(edit, "Wave File")->setText("CONNECTED");
    Find<QPushButton>(edit, "OK")->click();
  });
  Press(dialog, "Connect Message")->click();
}

// Cancel runs first. Because the dialog edits copies, m_Settings is unchanged and the OK pass
// starts from the same list. The count in "SetAnnouncements 2" is the timed list after one add and
// one delete: 2 + 1 - 1. The expected timed list is sorted by tick, and every fixed slot other
// than kConnect is carried over unchanged.
TEST_F(AnnouncementDialogsTest, OkSendsTheEditedCopiesAndCancelSendsNothing) {
  for (const char* end : {"Cancel", "OK"}) {
    SCOPED_TRACE(end);
    RecordingCommands commands;
    WhenModal([&, end](QDialog& dialog) {
      EditTheAnnouncements(dialog, m_Wave);
      Press(dialog, end)->click();
    });
    RunAnnouncementsDialog(commands, m_Settings, Chooser(""));
    if (std::string(end) == "Cancel") {
      EXPECT_TRUE(commands.sent.empty());
      continue;
    }
    AnnouncementSettings expected = m_Settings;
    expected.idleMessageTick = 30;
    expected.timed = {{"QRZ", 0, true}, {"CQ CQ", 8, true}};
    expected.fixedSlots[kConnect] = {"CONNECTED", -1, true};
    EXPECT_EQ(commands.sent, std::vector<std::string>{"SetAnnouncements 2"});
    EXPECT_EQ(commands.announcements, expected);
  }
}

// Each refused text leaves the dialog open with the range message: a word, zero and a negative
// number. The value 1 is then accepted and stored as idleMessageTick.
TEST_F(AnnouncementDialogsTest, ATickTimeThatIsNotAWholeNumberOfSecondsKeepsTheDialogOpen) {
  AnnouncementsDialog dialog(m_Settings, Chooser(""), Recorder());
  auto* tickTime = Find<QLineEdit>(dialog, "Announcement TickTime (Seconds)");
  for (const char* refused : {"1 minute", "0", "-7"}) {
    SCOPED_TRACE(refused);
    tickTime->setText(refused);
    QString message;
    // Armed before accept(), so the refusal's message text is captured in message.
    test::CatchMessage(message);
    dialog.accept();
    EXPECT_EQ(message, "Please enter an integer between 1 and 2147483647.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
  tickTime->setText("1");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Settings().idleMessageTick, 1);
}

// show() is needed because isVisible() is false for every child of a window that is not shown.
// SpecialText(slot) gives each button's text: slot 1 reads "Disconnect Message" and slot 12 reads
// "Preset Room 0 Message".
TEST_F(AnnouncementDialogsTest, OnlyTheEventMessagesHaveVisibleButtonsAndEveryControlIsNamed) {
  AnnouncementsDialog dialog(m_Settings, Chooser(""), Recorder());
  dialog.show();
  for (size_t slot = 0; slot < m_Settings.fixedSlots.size(); ++slot) {
    auto* button = Find<QPushButton>(dialog, AnnouncementsDialog::SpecialText(slot));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isVisible(), slot != kHelp && slot != kError) << slot;
  }
  EXPECT_EQ(Find<QPushButton>(dialog, "Disconnect Message"),
            Find<QPushButton>(dialog, AnnouncementsDialog::SpecialText(kDisconnect)));
  EXPECT_EQ(AnnouncementsDialog::SpecialText(12), std::string("Preset Room 0 Message"));
  test::ExpectEveryControlNamed(dialog);
  AnnouncementEditDialog edit(Announcement{}, Chooser(""), Recorder());
  test::ExpectEveryControlNamed(edit);
}

// Play stays disabled until a row is current. Row 0 is "CQ CQ" at tick 1 because of the sort. In
// the edit dialog, Play uses the text typed so far, with no OK needed.
TEST_F(AnnouncementDialogsTest, PlayPutsTheSelectedLineOrTheEditedMessageOnTheAir) {
  AnnouncementsDialog dialog(m_Settings, Chooser(""), Recorder());
  auto* list = Find<QTreeWidget>(dialog, "Announcements");
  EXPECT_FALSE(Press(dialog, "Play")->isEnabled());
  list->setCurrentItem(list->topLevelItem(0));
  Press(dialog, "Play")->click();
  ASSERT_EQ(m_Played.size(), 1u);
  EXPECT_EQ(m_Played[0], (Announcement{"CQ CQ", 1, true}));

  AnnouncementEditDialog edit({"slot1", -1, true}, Chooser(""), Recorder());
  Find<QLineEdit>(edit, "Wave File")->setText("GOODBYE");
  Press(edit, "Play")->click();
  ASSERT_EQ(m_Played.size(), 2u);
  EXPECT_EQ(m_Played[1], (Announcement{"GOODBYE", -1, true}));
}

// A timed announcement (tick 3, not Morse) has both the tick edit and the browse button enabled.
TEST_F(AnnouncementDialogsTest, TheTickIsEditableOnlyForTimedAnnouncements) {
  AnnouncementEditDialog timed({m_Wave, 3, false}, Chooser(""), Recorder());
  EXPECT_TRUE(Find<QLineEdit>(timed, "Announce at Tick ")->isEnabled());
  EXPECT_TRUE(Press(timed, "...")->isEnabled());

  // A special message in Morse takes any text, even none, and keeps tick -1.
  AnnouncementEditDialog special({"", -1, true}, Chooser(""), Recorder());
  // With tick -1 and Morse on, both are disabled. The browse test shows that the "..." button
  // follows the Morse box.
  EXPECT_FALSE(Find<QLineEdit>(special, "Announce at Tick ")->isEnabled());
  EXPECT_FALSE(Press(special, "...")->isEnabled());
  special.accept();
  EXPECT_EQ(special.result(), QDialog::Accepted);
  EXPECT_EQ(special.Value(), (Announcement{"", -1, true}));
}

// The tick (2) and the Morse flag pass through unchanged on every accepted case. A missing file,
// an empty name and a folder are all refused, and Morse text skips the file check entirely.
TEST_F(AnnouncementDialogsTest, AWaveFileThatIsNotThereKeepsTheDialogOpen) {
  const struct {
    std::string file;
    bool morse;
    bool accepted;
  } cases[] = {
      {m_Wave, false, true},
      {m_Dir.File("missing.wav"), false, false},
      {"", false, false},
      {m_Dir.Path().string(), false, false},  // a folder is no wave file
      {m_Dir.File("missing.wav"), true, true},  // Morse text is not looked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.morse ? " (Morse)" : ""));
    AnnouncementEditDialog dialog({c.file, 2, c.morse}, Chooser(""), Recorder());
    QString message;
    if (!c.accepted) test::CatchMessage(message);
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.Value(), (Announcement{c.file, 2, c.morse}));
    } else {
      // On refusal, focus is put back on the file field so the operator can correct it.
      EXPECT_EQ(message, "File Name Invalid");
      EXPECT_EQ(dialog.focusWidget(), Find<QLineEdit>(dialog, "Wave File"));
    }
  }
}

// A tick that is not a number is refused with a plain integer message, unlike the tick time, whose
// message also gives a range.
TEST_F(AnnouncementDialogsTest, ATickThatIsNotANumberKeepsTheDialogOpen) {
  AnnouncementEditDialog dialog({m_Wave, 2, false}, Chooser(""), Recorder());
  Find<QLineEdit>(dialog, "Announce at Tick ")->setText("two");
  QString message;
  test::CatchMessage(message);
  dialog.accept();
  EXPECT_EQ(message, "Please enter an integer.");
  EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The dialog opens at tick 7 with Morse text "CQ". The chooser is expected to start from the
// current text, and after a file is picked the typed tick 9 is replaced by the announcement's 7.
// Morse stays off and the file name fills the field.
TEST_F(AnnouncementDialogsTest, BrowsingTakesTheFileEndsMorseAndPutsBackTheShownTick) {
  AnnouncementEditDialog dialog({"CQ", 7, true}, Chooser(QString::fromStdString(m_Wave)), Recorder());
  auto* tick = Find<QLineEdit>(dialog, "Announce at Tick ");
  auto* morse = Find<QCheckBox>(dialog, "Generate Morse Announcement");
  morse->click();  // off: the browse button comes back
  ASSERT_TRUE(Press(dialog, "...")->isEnabled());
  tick->setText("9");
  Press(dialog, "...")->click();
  EXPECT_EQ(m_ChooserStartedAt, "CQ");
  EXPECT_EQ(tick->text(), "7");
  EXPECT_EQ(Find<QLineEdit>(dialog, "Wave File")->text(), QString::fromStdString(m_Wave));
  EXPECT_FALSE(morse->isChecked());
  dialog.accept();
  EXPECT_EQ(dialog.Value(), (Announcement{m_Wave, 7, false}));

  // A cancelled browse changes nothing.
  AnnouncementEditDialog cancelled({m_Wave, 4, false}, Chooser(""), Recorder());
  Find<QLineEdit>(cancelled, "Announce at Tick ")->setText("6");
  Press(cancelled, "...")->click();
  EXPECT_EQ(m_ChooserStartedAt, QString::fromStdString(m_Wave));
  EXPECT_EQ(Find<QLineEdit>(cancelled, "Announce at Tick ")->text(), "6");
}

}  // namespace
}  // namespace olvek
