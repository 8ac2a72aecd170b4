// The preset editor over a copy of the list: what OK and Cancel send, what
// Add offers, and the port check of one preset.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QValidator>

#include "ui/ModalDriver.h"
#include "ui/PresetDialogs.h"
#include "ui/RecordingCommands.h"

namespace olvek {
namespace {

using test::Find;
using test::WhenModal;

// Field order as the aggregates in this file use it: password, port, room, server, name; only the
// second preset has a password.
const std::vector<PresetServer> kPresets = {
    {"", 5200, "ROOM-A", "a.example", "First"},
    {"pw", 5201, "ROOM-B", "b.example", "Second"},
    {"", 5202, "ROOM-C", "c.example", "Third"},
};

// The list's lines in display order, for whole-list comparisons.
QStringList Lines(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
  return lines;
}

QPushButton* Press(const QWidget& dialog, const char* text) { return Find<QPushButton>(dialog, text); }

// In the editor: remove the second preset, add one as offered, move it up.
void EditTheList(QDialog& editor) {
  auto* list = Find<QListWidget>(editor, "Preset Servers");
  EXPECT_EQ(Lines(list), (QStringList{"0 : First", "1 : Second", "2 : Third"}));
  // After Remove, the selection stays on row 1, which is now "Third".
  list->setCurrentRow(1);
  Press(editor, "Remove")->click();
  EXPECT_EQ(list->currentRow(), 1);
  // Armed before the click, because Add runs the preset dialog modally and the queued action can
  // only fire inside that dialog's loop; OK accepts the offered preset unchanged.
  WhenModal([](QDialog& preset) {
    EXPECT_EQ(preset.windowTitle(), "Edit Preset");
    Find<QPushButton>(preset, "OK")->click();
  });
  Press(editor, "Add")->click();
  // The added preset goes to the end and becomes the current row.
  EXPECT_EQ(list->currentRow(), 2);
  Press(editor, "Move up")->click();
  EXPECT_EQ(Lines(list), (QStringList{"0 : First", "1 : abc - DEF", "2 : Third"}));
  EXPECT_EQ(list->currentRow(), 1);
}

TEST(PresetEditorTest, OkSendsTheEditedCopyAndCancelSendsNothing) {
  // NewPresetFrom takes server, port and room, leaves the password empty and names the preset
  // "server - room".
  const PresetServer added = NewPresetFrom("abc", "5300", "DEF");
  EXPECT_EQ(added, (PresetServer{"", 5300, "DEF", "abc", "abc - DEF"}));

  // Both runs start from the same kPresets, which the editor only copies; Cancel must send nothing
  // at all.
  for (const char* end : {"Cancel", "OK"}) {
    SCOPED_TRACE(end);
    RecordingCommands commands;
    WhenModal([end](QDialog& editor) {
      EXPECT_EQ(editor.windowTitle(), "Edit Preset Servers");
      EditTheList(editor);
      Press(editor, end)->click();
    });
    // Blocks until the editor closes; the editing happens in the action queued above.
    RunPresetEditor(commands, kPresets, added);
    if (std::string(end) == "Cancel") {
      EXPECT_TRUE(commands.sent.empty());
    } else {
      // One SetPresets carrying the whole edited list: the removed "Second" is gone and the added
      // preset sits at row 1.
      EXPECT_EQ(commands.sent, std::vector<std::string>{"SetPresets 3"});
      EXPECT_EQ(commands.presets, (std::vector<PresetServer>{kPresets[0], added, kPresets[2]}));
    }
  }
}

TEST(PresetEditorTest, EditWritesTheFieldsBackAndKeepsTheLineSelected) {
  PresetEditorDialog editor(kPresets, NewPresetFrom("x", "", "y"));
  auto* list = Find<QListWidget>(editor, "Preset Servers");
  list->setCurrentRow(2);
  WhenModal([](QDialog& preset) {
    EXPECT_EQ(Find<QLineEdit>(preset, "Name")->text(), "Third");
    EXPECT_EQ(Find<QLineEdit>(preset, "Port")->text(), "5202");
    EXPECT_EQ(Find<QLineEdit>(preset, "Password")->echoMode(), QLineEdit::Password);
    Find<QLineEdit>(preset, "Name")->setText("Renamed");
    Find<QLineEdit>(preset, "Server")->setText("r.example");
    Find<QLineEdit>(preset, "Port")->setText("6000");
    Find<QLineEdit>(preset, "Room")->setText("R");
    Find<QLineEdit>(preset, "Password")->setText("secret");
    Find<QPushButton>(preset, "OK")->click();
  });
  Press(editor, "Edit")->click();
  // The dialog's five fields map onto password, port, room, server and name; the port text becomes
  // the number 6000.
  EXPECT_EQ(editor.Presets()[2], (PresetServer{"secret", 6000, "R", "r.example", "Renamed"}));
  EXPECT_EQ(list->item(2)->text(), "2 : Renamed");
  EXPECT_EQ(list->currentRow(), 2);
  test::ExpectEveryControlNamed(editor);
}

TEST(PresetDialogTest, APortOutsideOneTo65535KeepsTheDialogOpen) {
  const struct {
    const char* port;
    bool accepted;
  } cases[] = {{"1", true}, {"65535", true}, {" 80 ", true}, {"0", false}, {"65536", false}, {"", false},
               {"99999999999", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    PresetDialog dialog(PresetServer{});
    EXPECT_EQ(Find<QLineEdit>(dialog, "Port")->text(), "-1");  // a new record's port
    Find<QLineEdit>(dialog, "Port")->setText(c.port);
    QString message;
    // The message catcher is armed only when a box is expected, since its queued action asserts
    // that a modal dialog is showing.
    if (!c.accepted) test::CatchMessage(message);
    // accept() runs the port check; on a bad port the message box runs its own loop, where the
    // queued action reads and closes it.
    dialog.accept();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(dialog.Preset().port, QString(c.port).trimmed().toInt());
    } else {
      EXPECT_EQ(message, "Please enter an integer between 1 and 65535.");
      // After the refusal, focus goes back to the port field.
      EXPECT_EQ(dialog.focusWidget(), Find<QLineEdit>(dialog, "Port"));
    }
  }
}

TEST(PresetDialogTest, ThePortTakesDigitsOnlyAndEveryControlIsNamed) {
  PresetDialog dialog(kPresets[1]);
  const QValidator* digits = Find<QLineEdit>(dialog, "Port")->validator();
  ASSERT_NE(digits, nullptr);
  // Letters, a minus sign and an inner space are each refused while typing; the spaced and
  // overlong values above were put in with setText.
  for (QString typed : {QString("80a"), QString("-1"), QString("8 0")}) {
    // The cursor position that QValidator::validate takes by reference.
    int at = 0;
    EXPECT_EQ(digits->validate(typed, at), QValidator::Invalid) << typed.toStdString();
  }
  QString number("8080");
  int at = 0;
  EXPECT_EQ(digits->validate(number, at), QValidator::Acceptable);
  test::ExpectEveryControlNamed(dialog);
}

}  // namespace
}  // namespace olvek
