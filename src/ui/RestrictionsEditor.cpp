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
namespace {

constexpr const char* kSection = "Admin";

}  // namespace

RestrictionCommentDialog::RestrictionCommentDialog(const SettingsStore& store, const std::string& comment,
                                                   int hours, QWidget* parent)
    : QDialog(parent), m_Store(store), m_Hours(hours) {
  setWindowTitle(Text("Restriction"));
  setAccessibleName(windowTitle());
  auto* form = new QFormLayout;
  m_RestrictedBy = LabelledEdit(form, "Restricted by");
  m_Comment = LabelledEdit(form, "Comment");
  m_HoursEdit = LabelledEdit(form, "Hours");
  m_RestrictedBy->setText(Text(m_Store.Section(kSection).Text("RestrictedBy", "")));
  m_Comment->setText(Text(comment));
  if (hours == -1) {
    m_HoursEdit->setEnabled(false);
  } else {
    m_HoursEdit->setText(QString::number(hours));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));
  m_Comment->setFocus();
  m_Comment->selectAll();
}

std::string RestrictionCommentDialog::Comment() const { return Value(m_Comment); }
std::string RestrictionCommentDialog::RestrictedBy() const { return Value(m_RestrictedBy); }

void RestrictionCommentDialog::accept() {
  if (const Status saved = m_Store.SaveValues(kSection, {{"RestrictedBy", RestrictedBy()}}); !saved)
    QMessageBox::warning(this, windowTitle(), Text("The name could not be saved: " + saved.Reason()));
  if (m_HoursEdit->isEnabled()) {
    bool number = false;
    const int hours = m_HoursEdit->text().trimmed().toInt(&number);
    if (!number) {
      QMessageBox::warning(this, windowTitle(), Text("Please enter an integer."));
      m_HoursEdit->setFocus();
      return;
    }
    m_Hours = hours;
  }
  QDialog::accept();
}

RestrictionsEditor::RestrictionsEditor(GatewayState& state, GatewayCommands& commands, const SettingsStore& store,
                                       QWidget* parent)
    : QDialog(parent),
      m_Commands(commands),
      m_Store(store),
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
  m_View->header()->setSectionsClickable(true);
  m_View->header()->setStretchLastSection(false);
  const StoredSection widths = m_Store.Section(kSection);
  for (int column = 0; column < RestrictionList::kColumns; ++column) {
    const int fallback = m_View->header()->fontMetrics().horizontalAdvance(headings[column]) + 20;
    m_View->setColumnWidth(column, widths.Int("Col" + std::to_string(column), fallback));
  }
  connect(m_View->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_List.ClickColumn(column);
    ShowRows();
  });

  m_Statistics = Named(new QListWidget, Text("Stations on the server"));
  m_Statistics->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* statisticsLabel = new QLabel(Text("Stations on the server"));
  statisticsLabel->setBuddy(m_Statistics);

  auto* mute = Button("Mute");
  auto* kick = Button("Kick");
  auto* ban = Button("Ban");
  auto* release = Button("Remove Restriction");
  auto* close = Button("Close");
  connect(mute, &QPushButton::clicked, this, [this] { Restrict(kMuted); });
  connect(kick, &QPushButton::clicked, this, [this] { Restrict(kKicked); });
  connect(ban, &QPushButton::clicked, this, [this] { Restrict(kBanned); });
  connect(release, &QPushButton::clicked, this, [this] { Release(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);

  // The buttons keep to the bottom, Close to the bottom right; the lists take
  // what the window grows by.
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {ban, kick, mute, release}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_View, 3);
  layout->addWidget(statisticsLabel);
  layout->addWidget(m_Statistics, 2);
  layout->addLayout(buttons);
  resize(760, 480);

  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) { OnStatus(status, aspects); });
}

void RestrictionsEditor::Open() {
  m_List.Fill({});
  ShowRows();
  m_Statistics->clear();
  open();
  m_Commands.Administer();
}

void RestrictionsEditor::OnStatus(const GatewayStatus& status, unsigned aspects) {
  if (!isVisible()) return;  // a list that comes while closed is not kept
  if ((aspects & kAspectLink) && status.link != LinkState::Online) {
    reject();  // the connection ended: nothing here can be sent any more
    return;
  }
  if (aspects & kAspectAdmin) {
    m_List.Fill(status.restrictions);
    ShowRows();
  }
  if (aspects & kAspectRoom) {
    QStringList lines;
    for (const std::string& line : status.statistics) lines << Text(line);
    m_Statistics->clear();
    m_Statistics->addItems(lines);
  }
}

void RestrictionsEditor::ShowRows() {
  m_View->setUpdatesEnabled(false);
  m_View->clear();
  for (const RestrictedUserInfo& row : m_List.Rows()) {
    QStringList cells;
    for (const std::string& cell : RestrictionList::Cells(row)) cells << Text(cell);
    m_View->addTopLevelItem(new QTreeWidgetItem(cells));
  }
  m_View->setUpdatesEnabled(true);
}

std::vector<RestrictedUserInfo> RestrictionsEditor::Selected() const {
  std::vector<RestrictedUserInfo> selected;
  const auto& rows = m_List.Rows();
  for (int i = 0; i < m_View->topLevelItemCount() && i < static_cast<int>(rows.size()); ++i)
    if (m_View->topLevelItem(i)->isSelected()) selected.push_back(rows[static_cast<size_t>(i)]);
  return selected;
}

void RestrictionsEditor::Restrict(RestrictionKind kind) {
  if (Selected().empty()) return;
  RestrictionCommentDialog comment(m_Store, Selected().front().reason, DefaultHours(kind), this);
  if (!m_AskComment(comment)) return;
  // The rows selected when the comment was given; a list that came meanwhile
  // may have replaced them.
  for (const RestrictedUserInfo& row : Selected())
    m_Commands.AddRestriction(
        RestrictionRequest(row, kind, comment.Comment(), comment.RestrictedBy(), comment.Hours(), m_Now()));
  m_Commands.RequestRestrictions();
}

void RestrictionsEditor::Release() {
  const auto selected = Selected();
  if (selected.empty()) return;
  for (const RestrictedUserInfo& row : selected) m_Commands.RemoveRestriction(row);
  m_Commands.RequestRestrictions();
}

void RestrictionsEditor::done(int result) {
  SettingValues widths;
  for (int column = 0; column < RestrictionList::kColumns; ++column)
    widths.emplace_back("Col" + std::to_string(column), std::to_string(m_View->columnWidth(column)));
  (void)m_Store.SaveValues(kSection, widths);  // widths are a convenience; a read-only file keeps the old ones
  m_List.Fill({});
  ShowRows();
  QDialog::done(result);
}

}  // namespace olvek
