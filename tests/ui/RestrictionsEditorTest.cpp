// The restrictions editor and its comment dialog over a gateway state set
// by hand, with the commands written down.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include "support/TempDir.h"
#include "ui/RecordingCommands.h"
#include "ui/RestrictionsEditor.h"

namespace olvek {
namespace {

// Looks a widget up by accessible name, with the name given as UTF-8; a miss adds a test failure
// and returns null.
template <typename Widget>
Widget* Named(const QWidget& root, const char* name) {
  for (Widget* widget : root.findChildren<Widget*>())
    if (widget->accessibleName() == QString::fromUtf8(name)) return widget;
  ADD_FAILURE() << "no control named \"" << name << '"';
  return nullptr;
}

// Every record ends at 5, so only the callsign, restriction kind and reason vary.
RestrictedUserInfo Record(const char* call, int kind, const char* why) {
  RestrictedUserInfo record;
  record.callsign = call;
  record.restriction = kind;
  record.reason = why;
  record.end = 5;
  return record;
}

// Members are built before the body runs, so the editor exists when the link is set online and
// sees that update.
class RestrictionsEditorTest : public ::testing::Test {
 protected:
  RestrictionsEditorTest() {
    state.Update(kAspectLink, [](GatewayStatus& status) { status.link = LinkState::Online; });
    // A fixed clock, so end times are 1'800'000'000 plus the hours in seconds.
    editor.SetNow([] { return int64_t{1'800'000'000}; });
  }
  // Stands in for a restriction list arriving from the server through the admin aspect of the
  // state.
  void ServerSends(std::vector<RestrictedUserInfo> list) {
    state.Update(kAspectAdmin, [&](GatewayStatus& status) { status.restrictions = std::move(list); });
  }
  // Adds the row to the selection without clearing the rows already selected.
  void Select(int row) { editor.View()->topLevelItem(row)->setSelected(true); }

  GatewayState state;
  RecordingCommands commands;
  // Declared last, so the state and commands it takes are built before it.
  RestrictionsEditor editor{state, commands};
};

TEST_F(RestrictionsEditorTest, OpensEmptyAsksTheServerAndShowsWhatComesBackInItsOrder) {
  // A list that was present before Open is not shown.
  ServerSends({Record("OLD", 1, "")});  // from before: not shown
  editor.Open();
  // Opening sends Administer only.
  EXPECT_EQ(commands.sent, std::vector<std::string>{"Administer"});
  EXPECT_EQ(editor.View()->topLevelItemCount(), 0);
  ServerSends({Record("QC3EF-L", 2, "abuse"), Record("QA1BC-L", 1, "noise")});
  ASSERT_EQ(editor.View()->topLevelItemCount(), 2);
  QTreeWidgetItem* first = editor.View()->topLevelItem(0);
  EXPECT_EQ(first->text(0), "QC3EF-L");
  // Kind 2 shows as "Kicked" in column 2; the reason is column 6.
  EXPECT_EQ(first->text(2), "Kicked");
  EXPECT_EQ(first->text(6), "abuse");
  EXPECT_EQ(editor.View()->headerItem()->text(1), "Room/By");

  // A click on Callsign sorts ascending, a second descending.
  editor.View()->header()->sectionClicked(0);
  EXPECT_EQ(editor.View()->topLevelItem(0)->text(0), "QA1BC-L");
  editor.View()->header()->sectionClicked(0);
  EXPECT_EQ(editor.View()->topLevelItem(0)->text(0), "QC3EF-L");

  // A room statistics line with one station fills the server list with one entry.
  state.Update(kAspectRoom, [](GatewayStatus& status) { status.statistics = {"DEMO  QA1BC-L  Tx"}; });
  EXPECT_EQ(Named<QListWidget>(editor, "Stations on the server")->count(), 1);
}

TEST_F(RestrictionsEditorTest, MuteSendsOneRequestPerSelectedRowWithTheDialogsAnswers) {
  editor.Open();
  ServerSends({Record("QA1BC-L", 0, "first"), Record("QB2CD-L", 0, "second"), Record("QC3EF-L", 0, "third")});
  int asked = 0;
  // Replaces the modal comment dialog: the callback fills and accepts it, and its return tells the
  // editor whether to go on.
  editor.SetAskComment([&](RestrictionCommentDialog& dialog) {
    ++asked;
    // Offered: the first selected row's comment and an hour.
    EXPECT_EQ(dialog.Comment(), "first");
    EXPECT_EQ(Named<QLineEdit>(dialog, "Hours")->text(), "1");
    Named<QLineEdit>(dialog, "Comment")->setText("noise");
    Named<QLineEdit>(dialog, "Restricted by")->setText("op");
    Named<QLineEdit>(dialog, "Hours")->setText("2");
    dialog.accept();
    return dialog.result() == QDialog::Accepted;
  });
  Named<QAbstractButton>(editor, "Mute")->click();
  EXPECT_EQ(asked, 0);  // nothing selected: nothing asked
  // Row 2 is selected before row 0; the requests still follow row order.
  Select(2);
  Select(0);
  commands.sent.clear();
  Named<QAbstractButton>(editor, "Mute")->click();
  // One dialog serves every selected row.
  EXPECT_EQ(asked, 1);
  // One AddRestriction per selected row, then a single RequestRestrictions to read the list back.
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"AddRestriction QA1BC-L", "AddRestriction QC3EF-L",
                                                     "RequestRestrictions"}));
  ASSERT_EQ(commands.restrictions.size(), 2u);
  for (const auto& request : commands.restrictions) {
    EXPECT_EQ(request.restriction, kMuted);
    EXPECT_EQ(request.reason, "noise");
    EXPECT_EQ(request.restrictedBy, "op");
    // Two hours on the fixed clock: 1'800'000'000 + 7200.
    EXPECT_EQ(request.end, 1'800'000'000 + 2 * 3600);
  }
  // The restricted-by name is also handed to the gateway to remember.
  EXPECT_EQ(commands.restrictedBy, "op");
}

TEST_F(RestrictionsEditorTest, ACancelledCommentSendsNothingAndReleaseNeedsNoComment) {
  editor.Open();
  ServerSends({Record("QA1BC-L", 1, "noise")});
  Select(0);
  // Every comment dialog is cancelled from here on.
  editor.SetAskComment([](RestrictionCommentDialog&) { return false; });
  commands.sent.clear();
  Named<QAbstractButton>(editor, "Ban")->click();
  EXPECT_TRUE(commands.sent.empty());
  // Removing asks no comment and goes ahead even though the callback would refuse.
  Named<QAbstractButton>(editor, "Remove Restriction")->click();
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"RemoveRestriction QA1BC-L", "RequestRestrictions"}));
  // The record sent keeps the row's existing reason.
  EXPECT_EQ(commands.restrictions.at(0).reason, "noise");  // unchanged
}

TEST_F(RestrictionsEditorTest, TheCommentDialogsRules) {
  // A ban has no duration: the hours are off and stay -1.
  RestrictionCommentDialog ban(state, commands, "x", -1);
  EXPECT_FALSE(Named<QLineEdit>(ban, "Hours")->isEnabled());
  ban.accept();
  EXPECT_EQ(ban.result(), QDialog::Accepted);
  EXPECT_EQ(ban.Hours(), -1);

  // Hours that do not read keep it open; the name is remembered all the same.
  RestrictionCommentDialog kick(state, commands, "", 24);
  Named<QLineEdit>(kick, "Restricted by")->setText("night op");
  Named<QLineEdit>(kick, "Hours")->setText("many");
  // Closes the error box that accept() shows for unreadable hours, from inside that box's loop.
  QTimer::singleShot(0, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  kick.accept();
  EXPECT_NE(kick.result(), QDialog::Accepted);
  // The name is sent to the gateway before the hours are read, so a refusal does not lose it.
  EXPECT_EQ(commands.restrictedBy, "night op");
  // The next dialog offers the name the gateway keeps.
  state.Update(kAspectControls, [](GatewayStatus& status) { status.windowMemory.restrictedBy = "night op"; });
  RestrictionCommentDialog next(state, commands, "", 1);
  EXPECT_EQ(next.RestrictedBy(), "night op");
}

TEST_F(RestrictionsEditorTest, ClosesWhenTheConnectionEndsAndKeepsItsColumnWidths) {
  editor.Open();
  ServerSends({Record("QA1BC-L", 1, "")});
  editor.View()->setColumnWidth(6, 333);
  // Going offline hides the editor, empties the list and saves the column widths.
  state.Update(kAspectLink, [](GatewayStatus& status) { status.link = LinkState::Offline; });
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(editor.View()->topLevelItemCount(), 0);
  ASSERT_TRUE(commands.restrictionColumns.has_value());
  EXPECT_EQ(commands.restrictionColumns->at(6), 333);
  // The saved widths go back into the state, as the gateway would keep them; a new editor starts
  // with them.
  state.Update(kAspectControls, [&](GatewayStatus& status) {
    status.windowMemory.restrictionColumns = *commands.restrictionColumns;
  });
  RestrictionsEditor again(state, commands);
  EXPECT_EQ(again.View()->columnWidth(6), 333);
}

// The gateway QA1BC-L shares 127.0.0.1 with QB2CD-L, as two stations behind
// one NAT would; QC3EF-L is elsewhere.
TEST_F(RestrictionsEditorTest, AStationOnTheAdministratorsOwnAddressIsRestrictedByCallsignAloneUnlessAsked) {
  // Builds an unrestricted row carrying a four-part address.
  auto at = [](const char* call, std::array<int, 4> ip) {
    RestrictedUserInfo row = Record(call, kNotRestricted, "");
    row.ip1 = ip[0];
    row.ip2 = ip[1];
    row.ip3 = ip[2];
    row.ip4 = ip[3];
    return row;
  };
  state.Update(kAspectControls, [](GatewayStatus& status) { status.settings.callsign = "QA1BC-L"; });
  editor.Open();
  // Nothing harmful happens on Enter.
  EXPECT_EQ(editor.focusWidget(), Named<QAbstractButton>(editor, "Close"));
  EXPECT_TRUE(Named<QPushButton>(editor, "Close")->isDefault());
  EXPECT_FALSE(Named<QPushButton>(editor, "Ban")->isDefault());
  ServerSends({at("QA1BC-L", {127, 0, 0, 1}), at("QB2CD-L", {127, 0, 0, 1}), at("QC3EF-L", {10, 200, 100, 250})});
  // The note is found as a visible label that mentions the shared address; it must name the other
  // station on it.
  const QLabel* note = nullptr;
  for (const QLabel* label : editor.findChildren<QLabel*>())
    if (label->isVisible() && label->text().contains("127.0.0.1")) note = label;
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().contains("QB2CD-L"));
  EXPECT_EQ(note->accessibleName(), note->text());
  // Every column shows its whole text.
  for (int column = 0; column < RestrictionList::kColumns; ++column)
    for (int row = 0; row < editor.View()->topLevelItemCount(); ++row)
      EXPECT_GT(editor.View()->columnWidth(column),
                editor.View()->fontMetrics().horizontalAdvance(editor.View()->topLevelItem(row)->text(column)))
          << column;

  const struct {
    const char* name;
    int row;
    bool tick;  // "Restrict the address too"
    const char* shown;
    bool asked;
    const char* sent;
  } cases[] = {
      {"own address", 1, false, "127.0.0.1", true, "0.0.0.0"},
      {"own address, ticked", 1, true, "127.0.0.1", true, "127.0.0.1"},
      {"elsewhere", 2, false, "10.200.100.250", false, "10.200.100.250"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first because Select only adds to the selection.
    editor.View()->clearSelection();
    Select(c.row);
    editor.SetAskComment([&](RestrictionCommentDialog& dialog) {
      EXPECT_EQ(Named<QLineEdit>(dialog, "Address")->text(), c.shown);
      QCheckBox* too = nullptr;
      for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->accessibleName() == "Restrict the address too") too = box;
      EXPECT_EQ(too != nullptr, c.asked);
      if (too) {
        EXPECT_FALSE(too->isChecked());
        too->setChecked(c.tick);
      }
      dialog.accept();
      return dialog.result() == QDialog::Accepted;
    });
    // Cleared so the size check counts only this Kick's request.
    commands.restrictions.clear();
    Named<QAbstractButton>(editor, "Kick")->click();
    ASSERT_EQ(commands.restrictions.size(), 1u);
    EXPECT_EQ(commands.restrictions[0].AddressText(), c.sent);
    EXPECT_EQ(commands.restrictions[0].callsign, editor.View()->topLevelItem(c.row)->text(0).toStdString());
    EXPECT_EQ(commands.restrictions[0].restriction, kKicked);
  }
}

}  // namespace
}  // namespace olvek
