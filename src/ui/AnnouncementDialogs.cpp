/*
 * Builds two modal Qt dialogs for editing the gateway's announcements. The list dialog keeps
 * copies of the timed list (inside AnnouncementListModel), the tick time and the fifteen special
 * slots. New, Edit and each special button open the edit dialog on a copy of one announcement and
 * write it back only when that dialog is accepted. The edit dialog keeps its working value in
 * m_Value and fills every control from it through Show, and a tick of -1 marks a special message
 * whose tick field stays disabled. File choice and playback go through the callbacks passed in,
 * and RunAnnouncementsDialog hands the settings to the gateway only on OK.
 */
#include "ui/AnnouncementDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/Controls.h"
#include "ui/IntegerField.h"

namespace olvek {
namespace {

constexpr int kSpecialTick = -1;
// Kept with the settings but never offered for editing.
constexpr size_t kHelpSlot = 0;
constexpr size_t kErrorSlot = 14;

constexpr std::array<const char*, 15> kSpecialTexts = {
    "Help Message",          "Disconnect Message",    "Disable Message",       "Preset Room 1 Message",
    "Preset Room 2 Message", "Preset Room 3 Message", "Preset Room 4 Message", "Preset Room 5 Message",
    "Preset Room 6 Message", "Preset Room 7 Message", "Preset Room 8 Message", "Preset Room 9 Message",
    "Preset Room 0 Message", "Connect Message",       "Error Message"};
// The button texts must line up one to one with the fixed slots, so adding a slot without a text
// fails to compile.
static_assert(kSpecialTexts.size() == kFixedSlotKeys.size());


}  // namespace

// On cancel QFileDialog returns an empty string, which callers read as no choice; wave files are
// the first filter, with all files as a fallback.
WaveFileChooser PlatformWaveFileChooser() {
  return [](QWidget* parent, const QString& initial) {
    return QFileDialog::getOpenFileName(parent, QString(), initial,
                                        QStringLiteral("Wave Files (*.wav);;All Files (*)"));
  };
}

AnnouncementEditDialog::AnnouncementEditDialog(const Announcement& announcement, WaveFileChooser chooser,
                                               AnnouncementPlayer play, QWidget* parent)
    : QDialog(parent), m_Value(announcement), m_Chooser(std::move(chooser)), m_Play(std::move(play)) {
  setWindowTitle(Text("Edit Announcement"));
  auto* form = new QFormLayout;
  m_Tick = LabelledEdit(form, "Announce at Tick ");
  m_File = Named(new QLineEdit, Text("Wave File"));
  m_Browse = Button("...");
  auto* fileLabel = new QLabel(Text("Wave File"));
  fileLabel->setBuddy(m_File);
  auto* file = new QHBoxLayout;
  file->addWidget(m_File, 1);
  file->addWidget(m_Browse);
  form->addRow(fileLabel, file);
  m_Morse = CheckBox("Generate Morse Announcement");
  form->addRow(m_Morse);
  auto* buttons = OkCancel(this);
  // The Play button exists only when a player was given, so a dialog built without one cannot
  // play.
  if (m_Play) {
    auto* play = Button("Play");
    buttons->addButton(play, QDialogButtonBox::ActionRole);
    // Plays what the controls hold now rather than the accepted value, so changes can be heard
    // before OK.
    connect(play, &QPushButton::clicked, this, [this] { m_Play(Shown()); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);

  // The Morse choice goes into m_Value at once, so the Show() that follows a Browse keeps it
  // instead of resetting it to the starting value.
  connect(m_Morse, &QCheckBox::clicked, this, [this](bool checked) {
    m_Value.morse = checked;
    m_Browse->setEnabled(!checked);
  });
  connect(m_Browse, &QPushButton::clicked, this, [this] { Browse(); });
  Show();
}

void AnnouncementEditDialog::Show() {
  m_Tick->setText(QString::number(m_Value.tick));
  m_Tick->setEnabled(m_Value.tick != kSpecialTick);
  m_File->setText(Text(m_Value.file));
  m_Morse->setChecked(m_Value.morse);
  m_Browse->setEnabled(!m_Value.morse);
}

// What the controls hold now, a tick that is not a number read as the one shown.
Announcement AnnouncementEditDialog::Shown() const {
  // A special message keeps -1 no matter what the disabled field holds.
  const int tick = m_Value.tick == kSpecialTick ? kSpecialTick : ParseInteger(m_Tick->text()).value_or(m_Value.tick);
  return {olvek::Value(m_File), tick, m_Morse->isChecked()};
}

// The chosen file replaces the text and ends Morse; every control shows the
// dialog's values again, so a tick typed before browsing is put back.
void AnnouncementEditDialog::Browse() {
  // The chooser starts from the current text, and an empty answer leaves both m_Value and the
  // controls unchanged.
  const QString chosen = m_Chooser(this, m_File->text());
  if (chosen.isEmpty()) return;
  m_Value.file = QFileInfo(chosen).absoluteFilePath().toStdString();
  m_Value.morse = false;
  Show();
}

void AnnouncementEditDialog::accept() {
  int tick = kSpecialTick;
  if (m_Value.tick != kSpecialTick) {
    const std::optional<int> typed = ReadInteger(m_Tick);
    // If the tick field cannot be read, the dialog stays open and m_Value keeps its earlier value.
    if (!typed) return;
    tick = *typed;
  }
  const bool morse = m_Morse->isChecked();
  const QString file = m_File->text();
  // A Morse text is sent as it is; only a wave file must be there.
  if (!morse && !QFileInfo(file).isFile()) {
    QMessageBox::critical(this, windowTitle(), Text("File Name Invalid"));
    m_File->setFocus();
    return;
  }
  // m_Value is replaced only after every check passes; the file is stored as typed, while Browse
  // stores an absolute path.
  m_Value = {file.toStdString(), tick, morse};
  QDialog::accept();
}

AnnouncementsDialog::AnnouncementsDialog(const AnnouncementSettings& settings, WaveFileChooser chooser,
                                         AnnouncementPlayer play, QWidget* parent)
    : QDialog(parent),
      m_Model(settings.timed),
      m_TickTime(settings.idleMessageTick),
      m_Special(settings.fixedSlots),
      m_Chooser(std::move(chooser)),
      m_Play(std::move(play)) {
  setWindowTitle(Text("Announcements"));
  auto* form = new QFormLayout;
  m_TickTimeEdit = LabelledEdit(form, "Announcement TickTime (Seconds)");
  m_TickTimeEdit->setText(QString::number(m_TickTime));

  m_List = Named(new QTreeWidget, Text("Announcements"));
  m_List->setHeaderLabels({Text("Tick No."), Text("Filename")});
  m_List->setRootIsDecorated(false);
  m_List->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* newButton = Button("New");
  auto* edit = Button("Edit");
  auto* remove = Button("Delete");
  m_PlaySelected = Button("Play");
  auto* listButtons = new QVBoxLayout;
  for (QPushButton* button : {newButton, edit, remove, m_PlaySelected}) listButtons->addWidget(button);
  listButtons->addStretch();
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(m_List, 1);
  listRow->addLayout(listButtons);

  auto* special = new QGridLayout;
  // Only visible buttons are counted, so the thirteen shown slots fill three columns without gaps:
  // slot 13 ("Connect Message") is the twelfth button shown, so it lands at row 4, column 0.
  int shown = 0;
  for (size_t slot = 0; slot < kSpecialTexts.size(); ++slot) {
    auto* button = Button(kSpecialTexts[slot]);
    connect(button, &QPushButton::clicked, this, [this, slot] { EditSpecial(slot); });
    if (slot == kHelpSlot || slot == kErrorSlot) {
      // The hidden button sits in no layout, so giving it the dialog as parent ties its lifetime
      // to the dialog; its click connection is still made.
      button->setParent(this);
      button->hide();
      continue;
    }
    special->addWidget(button, shown / 3, shown % 3);
    ++shown;
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(listRow);
  layout->addLayout(special);
  layout->addWidget(OkCancel(this));

  // A null item, as after the list is cleared, clears the model's selection; Play is enabled only
  // while a row is selected.
  connect(m_List, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const int line = item ? m_List->indexOfTopLevelItem(item) : -1;
    m_Model.Select(line >= 0 ? std::optional<size_t>(line) : std::nullopt);
    m_PlaySelected->setEnabled(m_Model.Selection().has_value());
  });
  connect(m_List, &QTreeWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  connect(newButton, &QPushButton::clicked, this, [this] { New(); });
  connect(edit, &QPushButton::clicked, this, [this] { EditSelected(); });
  connect(remove, &QPushButton::clicked, this, [this] {
    // Refresh rebuilds the list from the model, so the rows always show the model's state after a
    // delete.
    m_Model.Delete();
    Refresh();
  });
  connect(m_PlaySelected, &QPushButton::clicked, this, [this] {
    const std::optional<size_t> line = m_Model.Selection();
    // This plays the stored announcement of the selected row, and does nothing if no player was
    // given.
    if (line && m_Play) m_Play(m_Model.Announcements()[*line]);
  });
  Refresh();
}

// at() throws std::out_of_range for any slot past 14.
const char* AnnouncementsDialog::SpecialText(size_t slot) { return kSpecialTexts.at(slot); }

bool AnnouncementsDialog::EditAnnouncement(Announcement& announcement) {
  // The nested dialog edits a copy and is modal; the caller's value changes only when the operator
  // accepts it.
  AnnouncementEditDialog dialog(announcement, m_Chooser, m_Play, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  announcement = dialog.Value();
  return true;
}

void AnnouncementsDialog::New() {
  Announcement announcement = AnnouncementListModel::Blank();
  if (!EditAnnouncement(announcement)) return;
  m_Model.Add(announcement);
  Refresh();
}

void AnnouncementsDialog::EditSelected() {
  const std::optional<size_t> line = m_Model.Selection();
  if (!line) return;
  // The edit works on a copy, so Cancel leaves the model untouched.
  Announcement announcement = m_Model.Announcements()[*line];
  if (!EditAnnouncement(announcement)) return;
  m_Model.Edit(announcement);
  Refresh();
}

void AnnouncementsDialog::EditSpecial(size_t slot) {
  Announcement message = m_Special.at(slot);
  // A tick of -1 makes the edit dialog disable its tick field, and the value is stored back with
  // -1 as well, whatever the tick came out as.
  message.tick = kSpecialTick;
  if (!EditAnnouncement(message)) return;
  m_Special[slot] = {message.file, kSpecialTick, message.morse};
}

// The list shows the model's lines and its selection.
void AnnouncementsDialog::Refresh() {
  // Without blocking signals, clear() and setCurrentItem would fire currentItemChanged, and the
  // handler would reset the model's selection while the list was being rebuilt.
  const QSignalBlocker quiet(m_List);
  m_List->clear();
  for (const std::string& line : m_Model.Lines()) {
    const QString text = Text(line);
    const qsizetype tab = text.indexOf('\t');
    // Each model line is split at its first tab into the two columns, so "30\tbeacon.wav" shows
    // "30" and "beacon.wav"; a line with no tab shows the whole text in both columns.
    m_List->addTopLevelItem(new QTreeWidgetItem(QStringList{text.left(tab), text.mid(tab + 1)}));
  }
  const std::optional<size_t> line = m_Model.Selection();
  // The model's selected row is selected again after the rebuild; with no selection the list has
  // no current item.
  m_List->setCurrentItem(line ? m_List->topLevelItem(static_cast<int>(*line)) : nullptr);
  m_PlaySelected->setEnabled(line.has_value());
}

AnnouncementSettings AnnouncementsDialog::Settings() const {
  return {m_TickTime, m_Model.Announcements(), m_Special};
}

void AnnouncementsDialog::accept() {
  // A tick of no time would play the timed announcements without end.
  const std::optional<int> tickTime = ReadInteger(m_TickTimeEdit, 1);
  // If the tick time cannot be read, the dialog stays open and m_TickTime keeps its earlier value.
  if (!tickTime) return;
  m_TickTime = *tickTime;
  QDialog::accept();
}

void RunAnnouncementsDialog(GatewayCommands& commands, const AnnouncementSettings& settings,
                            WaveFileChooser chooser, QWidget* parent) {
  AnnouncementsDialog dialog(settings, std::move(chooser),
                             [&commands](const Announcement& slot) { commands.PlaySlot(slot); }, parent);
  if (dialog.exec() == QDialog::Accepted) commands.SetAnnouncements(dialog.Settings());
}

}  // namespace olvek
