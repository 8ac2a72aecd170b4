/*
 * Runs server administration on top of GatewayState and GatewayCommands. RestrictionsEditor fills
 * its RestrictionList and tree from status observations, and only while it is visible. Mute, kick
 * and ban open a RestrictionCommentDialog through m_AskComment, send one AddRestriction per
 * selected row, and then ask the server for a fresh list. The order of calls matters: Open empties
 * everything before it asks for administration, and done saves the column widths before it empties
 * the list.
 */
#include "ui/RestrictionsEditor.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/Controls.h"

namespace olvek {
RestrictionCommentDialog::RestrictionCommentDialog(const GatewayState& state, GatewayCommands& commands,
                                                   const std::string& comment, int hours, const std::string& addresses,
                                                   const std::string& ownAddress, QWidget* parent)
    : QDialog(parent), m_Commands(commands), m_Hours(hours) {
  setWindowTitle(Text("Restriction"));
  // The window title doubles as the accessible name, so a screen reader announces the dialog.
  setAccessibleName(windowTitle());
  auto* form = new QFormLayout;
  m_RestrictedBy = LabelledEdit(form, "Restricted by");
  m_Comment = LabelledEdit(form, "Comment");
  m_HoursEdit = LabelledEdit(form, "Hours");
  // The restricter's name starts from the one remembered in the window memory, which accept
  // updates.
  m_RestrictedBy->setText(Text(state.Status().windowMemory.restrictedBy));
  m_Comment->setText(Text(comment));
  // With -1 the field is disabled, accept skips it, and Hours() stays -1.
  if (hours == -1) {
    m_HoursEdit->setEnabled(false);
  } else {
    m_HoursEdit->setText(QString::number(hours));
  }
  QLineEdit* address = LabelledEdit(form, "Address");
  address->setReadOnly(true);
  address->setText(Text(addresses));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  // Without an own address the checkbox is never made, and RestrictOwnAddress returns false
  // because of its null check.
  if (!ownAddress.empty()) {
    const std::string note = ownAddress + " is your own address: the stations there are restricted by their "
                             "callsign alone, so that the restriction cannot reach you.";
    layout->addWidget(Named(new QLabel(Text(note)), Text(note)));
    m_OwnAddressToo = CheckBox("Restrict the address too");
    layout->addWidget(m_OwnAddressToo);
  }
  layout->addWidget(OkCancel(this));
  // The whole comment is selected, so typing replaces the suggested comment rather than adding to
  // it.
  m_Comment->setFocus();
  m_Comment->selectAll();
}

std::string RestrictionCommentDialog::Comment() const { return Value(m_Comment); }
std::string RestrictionCommentDialog::RestrictedBy() const { return Value(m_RestrictedBy); }
bool RestrictionCommentDialog::RestrictOwnAddress() const { return m_OwnAddressToo && m_OwnAddressToo->isChecked(); }

void RestrictionCommentDialog::accept() {
  m_Commands.SetRestrictedBy(RestrictedBy());
  if (m_HoursEdit->isEnabled()) {
    bool number = false;
    // Surrounding spaces are trimmed, so " 12 " reads as 12, while "1.5" or an empty field fails.
    const int hours = m_HoursEdit->text().trimmed().toInt(&number);
    if (!number) {
      QMessageBox::warning(this, windowTitle(), Text("Please enter an integer."));
      m_HoursEdit->setFocus();
      return;
    }
    // m_Hours changes only when the field reads, so a failed attempt leaves the earlier value.
    m_Hours = hours;
  }
  QDialog::accept();
}

RestrictionsEditor::RestrictionsEditor(const GatewayState& state, GatewayCommands& commands, QWidget* parent)
    : QDialog(parent),
      m_State(state),
      m_Commands(commands),
      m_Now([] { return QDateTime::currentSecsSinceEpoch(); }),
      m_AskComment([](RestrictionCommentDialog& dialog) { return dialog.exec() == QDialog::Accepted; }) {
  setWindowTitle(Text("Server administration"));
  setAccessibleName(windowTitle());
  setSizeGripEnabled(true);

  m_View = Named(new QTreeWidget, Text("Restrictions"));
  m_View->setColumnCount(RestrictionList::kColumns);
  QStringList headings;
  for (const char* heading : RestrictionList::kHeadings) headings << Text(heading);
  m_View->setHeaderLabels(headings);
  m_View->setRootIsDecorated(false);
  m_View->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_View->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Clickable sections let a click sort the list by that column.
  m_View->header()->setSectionsClickable(true);
  m_View->header()->setStretchLastSection(false);
  const auto& widths = state.Status().windowMemory.restrictionColumns;
  for (int column = 0; column < RestrictionList::kColumns; ++column) {
    // A kept width of 0 or less means none was saved. The heading's text width plus 20 is used
    // then, so a heading 60 px wide gets 80.
    const int kept = widths[static_cast<size_t>(column)];
    m_View->setColumnWidth(
        column, kept > 0 ? kept : m_View->header()->fontMetrics().horizontalAdvance(headings[column]) + 20);
  }
  // The list re-sorts itself, and the tree is rebuilt in the new order.
  connect(m_View->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_List.ClickColumn(column);
    ShowRows();
  });

  m_Statistics = Named(new QListWidget, Text("Stations on the server"));
  m_Statistics->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* statisticsLabel = new QLabel(Text("Stations on the server"));
  statisticsLabel->setBuddy(m_Statistics);
  m_OwnAddressNote = new QLabel;
  m_OwnAddressNote->setWordWrap(true);
  m_OwnAddressNote->hide();

  auto* mute = Button("Mute");
  auto* kick = Button("Kick");
  auto* ban = Button("Ban");
  auto* release = Button("Remove Restriction");
  m_Close = Button("Close");
  // The least harmful button takes Enter and the focus.
  for (QPushButton* button : {mute, kick, ban, release}) button->setAutoDefault(false);
  m_Close->setDefault(true);
  connect(mute, &QPushButton::clicked, this, [this] { Restrict(kMuted); });
  connect(kick, &QPushButton::clicked, this, [this] { Restrict(kKicked); });
  connect(ban, &QPushButton::clicked, this, [this] { Restrict(kBanned); });
  connect(release, &QPushButton::clicked, this, [this] { Release(); });
  connect(m_Close, &QPushButton::clicked, this, &QDialog::reject);

  // The buttons keep to the bottom, Close to the bottom right; the lists take
  // what the window grows by.
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {mute, kick, ban, release}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(m_Close);
  auto* layout = new QVBoxLayout(this);
  // The stretch factors 3 and 2 give the tree three fifths of any added height and the statistics
  // two fifths.
  layout->addWidget(m_View, 3);
  layout->addWidget(m_OwnAddressNote);
  layout->addWidget(statisticsLabel);
  layout->addWidget(m_Statistics, 2);
  layout->addLayout(buttons);
  resize(760, 480);

  // The observation is held in a member, so status updates reach OnStatus while the editor exists.
  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) { OnStatus(status, aspects); });
}

void RestrictionsEditor::Open() {
  // The rows, statistics and own address of an earlier session are cleared before the window
  // shows.
  m_List.Fill({});
  ShowRows();
  m_Statistics->clear();
  m_OwnAddress.clear();
  ShowOwnAddress();
  open();
  m_Close->setFocus();
  // Administration is asked for last, after the window is open, because OnStatus drops whatever
  // arrives while the window is hidden.
  m_Commands.Administer();
}

void RestrictionsEditor::OnStatus(const GatewayStatus& status, unsigned aspects) {
  if (!isVisible()) return;  // a list that comes while closed is not kept
  // Aspects is a bit mask, and a link change to anything other than Online closes the editor.
  if ((aspects & kAspectLink) && status.link != LinkState::Online) {
    reject();  // the connection ended: nothing here can be sent any more
    return;
  }
  if (aspects & kAspectAdmin) {
    m_List.Fill(status.restrictions);
    m_OwnCallsign = status.settings.callsign;
    // The own address is derived from the fresh list and the callsign in the settings, and both
    // feed ShowOwnAddress.
    m_OwnAddress = OwnAddress(status.restrictions, m_OwnCallsign);
    ShowRows();
    ShowOwnAddress();
  }
  if (aspects & kAspectRoom) {
    QStringList lines;
    for (const std::string& line : status.statistics) lines << Text(line);
    m_Statistics->clear();
    m_Statistics->addItems(lines);
  }
}

void RestrictionsEditor::ShowRows() {
  // Repainting is held off while the tree is rebuilt row by row.
  m_View->setUpdatesEnabled(false);
  m_View->clear();
  for (const RestrictedUserInfo& row : m_List.Rows()) {
    QStringList cells;
    for (const std::string& cell : RestrictionList::Cells(row)) cells << Text(cell);
    m_View->addTopLevelItem(new QTreeWidgetItem(cells));
  }
  // Wide enough for what they hold; a column the operator made wider stays so.
  for (int column = 0; column < RestrictionList::kColumns; ++column) {
    const int chosen = m_View->columnWidth(column);
    m_View->resizeColumnToContents(column);
    // The wider of the two widths is kept: an operator's 150 stays 150 when the contents need 90,
    // and becomes 200 when they need 200.
    m_View->setColumnWidth(column, std::max(chosen, m_View->columnWidth(column)));
  }
  m_View->setUpdatesEnabled(true);
}

void RestrictionsEditor::ShowOwnAddress() {
  std::string sharing;
  for (const std::string& callsign : SharingOwnAddress(m_List.Rows(), m_OwnAddress, m_OwnCallsign))
    sharing += (sharing.empty() ? "" : ", ") + callsign;
  std::string note;
  // Callsigns that share the address give the long note, an address alone gives the short one, and
  // having neither hides the label.
  if (!sharing.empty()) {
    note = "Your own address, " + m_OwnAddress + ", is also that of " + sharing +
           ": a restriction of those stations names their callsign alone unless you ask for the address too.";
  } else if (!m_OwnAddress.empty()) {
    note = "Your own address, as the server sees it: " + m_OwnAddress;
  }
  m_OwnAddressNote->setText(Text(note));
  m_OwnAddressNote->setAccessibleName(Text(note));
  m_OwnAddressNote->setVisible(!note.empty());
}

std::vector<RestrictedUserInfo> RestrictionsEditor::Selected() const {
  std::vector<RestrictedUserInfo> selected;
  const auto& rows = m_List.Rows();
  // Tree rows are paired with Rows() by index, which holds because ShowRows adds them in that
  // order. Stopping at the shorter of the two never reads past either.
  for (int i = 0; i < m_View->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i)
    if (m_View->topLevelItem(i)->isSelected()) selected.push_back(rows[static_cast<size_t>(i)]);
  return selected;
}

void RestrictionsEditor::Restrict(RestrictionKind kind) {
  const auto selected = Selected();
  if (selected.empty()) return;
  std::vector<std::string> addresses;
  bool onOwnAddress = false;
  for (const RestrictedUserInfo& row : selected) {
    // Addresses are kept once each, in first-seen order, so three rows at two addresses show two.
    if (std::find(addresses.begin(), addresses.end(), row.AddressText()) == addresses.end())
      addresses.push_back(row.AddressText());
    onOwnAddress = onOwnAddress || OnOwnAddress(row, m_OwnAddress);
  }
  std::string shown;
  for (const std::string& address : addresses) shown += (shown.empty() ? "" : ", ") + address;
  // The comment starts from the first selected row's reason, and the own address is passed only
  // when some selected row is at it.
  RestrictionCommentDialog comment(m_State, m_Commands, selected.front().reason, DefaultHours(kind), shown,
                                   onOwnAddress ? m_OwnAddress : std::string(), this);
  // When the answer is false, nothing is sent.
  if (!m_AskComment(comment)) return;
  // The rows selected when the comment was given; a list that came meanwhile
  // may have replaced them.
  for (const RestrictedUserInfo& row : Selected()) {
    RestrictedUserInfo request =
        RestrictionRequest(row, kind, comment.Comment(), comment.RestrictedBy(), comment.Hours(), m_Now());
    // Unless the box was ticked, a row at the own address is sent with its callsign alone.
    if (OnOwnAddress(row, m_OwnAddress) && !comment.RestrictOwnAddress()) request = CallsignAlone(request);
    m_Commands.AddRestriction(request);
  }
  // The editor never changes its own rows; the change shows up only when the server's list comes
  // back.
  m_Commands.RequestRestrictions();
}

void RestrictionsEditor::Release() {
  const auto selected = Selected();
  if (selected.empty()) return;
  // Each selected row gets its own removal request, followed by one request for the list.
  for (const RestrictedUserInfo& row : selected) m_Commands.RemoveRestriction(row);
  m_Commands.RequestRestrictions();
}

void RestrictionsEditor::done(int result) {
  std::array<int, RestrictionList::kColumns> widths{};
  for (int column = 0; column < RestrictionList::kColumns; ++column)
    widths[static_cast<size_t>(column)] = m_View->columnWidth(column);
  m_Commands.SaveRestrictionColumns(widths);
  // Emptying the list here, together with OnStatus ignoring a hidden window, means a reopened
  // editor shows no stale rows.
  m_List.Fill({});
  ShowRows();
  QDialog::done(result);
}

}  // namespace olvek
