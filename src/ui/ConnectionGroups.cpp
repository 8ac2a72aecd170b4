/*
 * Builds the "Connection" and "Callsign / Comment" panels. Each one shows the gateway status by
 * aspect in Show and copies its fields into ControlValues in Read. In the connection group, the
 * controls aspect refreshes the server, port, password and preset list, either the controls or the
 * room aspect refreshes the room box, and the link aspect switches between the offline-only fields
 * and Disconnect and records m_Online. StartMonitor relies on m_Online. Help and the monitor go
 * through optional ShellActions callbacks, and an error box appears when a callback is missing or
 * fails. The preset and room lists are rebuilt only when they differ from the copies last shown.
 */
#include "ui/ConnectionGroups.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "ui/Controls.h"
#include "ui/PresetDialogs.h"
#include "ui/WindowOperator.h"

namespace olvek {

// The longest room name and callsign the server takes, and comment.
constexpr int kRoomLength = 10;
// Applied below as the callsign edit's maximum length and as the width it is fitted to.
constexpr int kCallsignLength = 10;
constexpr int kCommentLength = 100;

ConnectionGroup::ConnectionGroup(PanelContext context, ShellActions shell)
    : StatusPanel(Text("Connection"), std::move(context)), m_Shell(std::move(shell)) {
  auto* form = new QFormLayout;
  m_Presets = Named(new QComboBox, Text("Presets"));
  auto* presetsLabel = new QLabel(Text("Presets"));
  presetsLabel->setBuddy(m_Presets);
  form->addRow(presetsLabel, m_Presets);
  m_Server = LabelledEdit(form, "Server");
  m_Port = LabelledEdit(form, "Port");
  m_Password = LabelledEdit(form, "Password");
  m_Password->setEchoMode(QLineEdit::Password);
  // Editable with NoInsert: a room name the operator types is never added to the list, which holds
  // only the server's rooms.
  m_Room = Named(new QComboBox, Text("Room"));
  m_Room->setEditable(true);
  m_Room->setInsertPolicy(QComboBox::NoInsert);
  m_Room->lineEdit()->setMaxLength(kRoomLength);
  // The combo box's inner edit gets its own name, because the screen reader reaches that edit
  // rather than the box.
  m_Room->lineEdit()->setAccessibleName(Text("Room"));
  auto* roomLabel = new QLabel(Text("Room"));
  roomLabel->setBuddy(m_Room);
  form->addRow(roomLabel, m_Room);

  Tip(m_Presets, "Copies a preset's server, port, password and room into the fields; does not connect");
  Tip(m_Server, "The Vyra server to connect to: a name or an address");
  Tip(m_Port, "The server's TCP port (10024 for most servers)");
  Tip(m_Password, "The server's password, where it asks for one");
  Tip(m_Room, "The room to join; online, choosing another room moves the gateway there");
  m_Monitor = Tip(Button("See who's on the System"), "Starts the station monitor for this gateway (online only)");
  m_EditPresets = Tip(Button("Edit"), "Edits the list of preset servers and rooms");
  m_Help = Tip(Button("Help"), "Opens the gateway's help");
  m_Connect = Tip(Button("Connect"), "Connects to the server and joins the room");
  m_Disconnect = Tip(Button("Disconnect"), "Leaves the server; the gateway does not reconnect by itself");
  auto* buttons = new QGridLayout;
  buttons->addWidget(m_Monitor, 0, 0, 1, 2);
  buttons->addWidget(m_EditPresets, 0, 2);
  buttons->addWidget(m_Help, 1, 0);
  buttons->addWidget(m_Connect, 1, 1);
  buttons->addWidget(m_Disconnect, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  ShowsField(&ControlValues::host, m_Server);
  ShowsField(&ControlValues::port, m_Port);
  ShowsField(&ControlValues::room, m_Room);
  // Enter in any of these edits, the password included, clicks Connect; any typing in them counts
  // as an edit.
  for (QLineEdit* edit : {m_Server, m_Port, m_Password, m_Room->lineEdit()}) {
    connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
    // Enter connects, as the window's default button did.
    connect(edit, &QLineEdit::returnPressed, m_Connect, &QPushButton::click);
  }
  // activated fires only on the operator's choice. The item data is the preset's index as stored
  // by ShowPresets, and an item without valid data is ignored.
  connect(m_Presets, &QComboBox::activated, this, [this](int index) {
    const QVariant preset = m_Presets->itemData(index);
    if (preset.isValid()) Commands().ChoosePreset(preset.toULongLong());
  });
  // Choosing a listed room records the edit first, then asks the gateway to move to that room by
  // its shown text.
  connect(m_Room, &QComboBox::activated, this, [this](int index) {
    Edited();
    Commands().SelectRoom(m_Room->itemText(index).toStdString());
  });
  connect(m_Connect, &QPushButton::clicked, this, [this] {
    // Enter also reaches this handler through click(), so the check stops a connect while online,
    // when Show has disabled the button.
    if (!m_Connect->isEnabled()) return;
    Edited();
    (void)Commands().Connect();  // a refusal is shown by the gateway's own message box
  });
  connect(m_Disconnect, &QPushButton::clicked, this, [this] { Commands().Disconnect(); });
  connect(m_Help, &QPushButton::clicked, this, [this] {
    OpenHelp();
    FocusPushToTalk();
  });
  connect(m_Monitor, &QPushButton::clicked, this, [this] {
    StartMonitor();
    FocusPushToTalk();
  });
  connect(m_EditPresets, &QPushButton::clicked, this, [this] {
    // The editor starts from the presets as last shown, with a new preset built from the server,
    // port and room as currently typed.
    RunPresetEditor(Commands(), m_ShownPresets,
                    NewPresetFrom(m_Server->text(), m_Port->text(), m_Room->currentText()), this);
    FocusPushToTalk();
  });
}

void ConnectionGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    ShowText(m_Server, status.controls.host);
    ShowText(m_Port, status.controls.port);
    ShowText(m_Password, status.controls.serverPassword);
    // ShowPresets returns at once when the list equals the one last shown, so the box is not
    // rebuilt on every status.
    ShowPresets(status.settings.presets);
  }
  // The room list arrives with the room aspect and the selected room with the controls aspect, so
  // either one refreshes the box.
  if (aspects & (kAspectControls | kAspectRoom)) ShowRooms(status);
  if (aspects & kAspectLink) {
    const bool online = Online(status);
    // Online, the fields that define the connection are locked. The room box stays enabled so that
    // a room change can move the gateway.
    for (QWidget* offlineOnly : std::initializer_list<QWidget*>{m_Connect, m_Server, m_Port, m_Password, m_Presets})
      offlineOnly->setEnabled(!online);
    m_Disconnect->setEnabled(online);
    // Starts false and changes only with the link aspect.
    m_Online = online;
  }
}

void ConnectionGroup::OpenHelp() {
  // With no findHelp the page is empty. An empty page, a missing openHelp or a failing openHelp
  // each ends in the same error box.
  const QString page = m_Shell.findHelp ? m_Shell.findHelp() : QString();
  if (page.isEmpty() || !m_Shell.openHelp || !m_Shell.openHelp(page))
    QMessageBox::critical(this, Text(WindowOperator::kCaption), Text("Help File Error Reinstall Program Help File not Found"));
}

// The monitor watches this gateway over the bus, so it is only worth
// starting while there is a room to show.
void ConnectionGroup::StartMonitor() {
  // Order matters here. A monitor that was found but is started while offline gets "Connect to Run
  // monitor". A missing monitor, a missing start callback or a failed start gets the not-found
  // box.
  const QString monitor = m_Shell.findMonitor ? m_Shell.findMonitor() : QString();
  if (!monitor.isEmpty() && !m_Online) {
    QMessageBox::critical(this, Text(WindowOperator::kCaption), Text("Connect to Run monitor"));
    return;
  }
  // The monitor is started with a single argument, the gateway's bus name.
  if (monitor.isEmpty() || !m_Shell.start || !m_Shell.start(monitor, {m_Shell.busName}))
    QMessageBox::critical(this, Text(WindowOperator::kCaption), Text("Unable to Find Monitor.exe"));
}

void ConnectionGroup::ShowPresets(const std::vector<PresetServer>& presets) {
  if (presets == m_ShownPresets) return;
  m_ShownPresets = presets;
  // Signals are blocked while clearing and refilling, so the rebuild emits no index changes. Items
  // read "0 : name", "1 : name" and so on, with the index as data.
  const QSignalBlocker quiet(m_Presets);
  m_Presets->clear();
  for (size_t i = 0; i < presets.size(); ++i)
    m_Presets->addItem(QString::asprintf("%d : %s", static_cast<int>(i), presets[i].name.c_str()),
                       QVariant::fromValue<qulonglong>(i));
}

// The rooms the server lists, and always the room in the controls, selected.
void ConnectionGroup::ShowRooms(const GatewayStatus& status) {
  // clear() also empties the edit, so the text typed before the rebuild is saved and put back.
  if (status.activeRooms != m_ShownRooms) {
    m_ShownRooms = status.activeRooms;
    const QString typed = m_Room->currentText();
    const QSignalBlocker quiet(m_Room);
    m_Room->clear();
    for (const std::string& room : status.activeRooms) m_Room->addItem(Text(room));
    m_Room->setEditText(typed);
  }
  const QString room = Text(status.controls.room);
  // Nothing to do when the box already shows the controls' room. Otherwise the matching item is
  // selected, or the name is typed in when the server does not list it.
  if (m_Room->currentText() == room) return;
  const QSignalBlocker quiet(m_Room);
  const int index = m_Room->findText(room);
  if (index >= 0)
    m_Room->setCurrentIndex(index);
  else
    m_Room->setEditText(room);
}

void ConnectionGroup::Read(ControlValues& controls) const {
  controls.host = Value(m_Server);
  controls.port = Value(m_Port);
  controls.serverPassword = Value(m_Password);
  // Whatever the box shows, typed or chosen, is the room.
  controls.room = m_Room->currentText().toStdString();
}

CallsignGroup::CallsignGroup(PanelContext context) : StatusPanel(Text("Callsign / Comment"), std::move(context)) {
  m_Callsign = Tip(Named(new QLineEdit, Text("Callsign")), "The gateway's callsign, with -L or -U (e.g. QA1BC-L)");
  m_Callsign->setMaxLength(kCallsignLength);
  // Wide enough for ten of the widest letter.
  FitCharacters(m_Callsign, kCallsignLength);
  m_Comment = Tip(Named(new QLineEdit, Text("Comment")), "What the room's station list shows beside the callsign");
  m_Comment->setMaxLength(kCommentLength);
  m_Send = Tip(Button("Send"), "Sends the callsign and comment to the room again (online only)");
  // The comment on a line of its own, so that it has the group's width.
  auto* layout = new QGridLayout(this);
  layout->addWidget(m_Callsign, 0, 0, Qt::AlignLeft);
  layout->addWidget(m_Send, 0, 1);
  layout->addWidget(m_Comment, 1, 0, 1, 2);
  // Only column 0 stretches, so Send keeps its natural width beside the callsign.
  layout->setColumnStretch(0, 1);
  ShowsField(&ControlValues::callsign, m_Callsign);
  ShowsField(&ControlValues::comment, m_Comment);
  for (QLineEdit* edit : {m_Callsign, m_Comment}) {
    connect(edit, &QLineEdit::textEdited, this, [this] { Edited(); });
    // Enter in either field clicks Send.
    connect(edit, &QLineEdit::returnPressed, m_Send, &QPushButton::click);
  }
  connect(m_Send, &QPushButton::clicked, this, [this] {
    // The same guard as Connect: Enter reaches this handler through click() even while offline,
    // when Send is disabled.
    if (!m_Send->isEnabled()) return;
    Edited();
    Commands().SendComment();
    FocusPushToTalk();
  });
}

void CallsignGroup::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectControls) {
    ShowText(m_Callsign, status.controls.callsign);
    ShowText(m_Comment, status.controls.comment);
  }
  if (aspects & kAspectLink) {
    // Online, the callsign is locked and only Send is enabled; the comment stays editable
    // throughout.
    m_Callsign->setEnabled(!Online(status));
    m_Send->setEnabled(Online(status));
  }
}

void CallsignGroup::Read(ControlValues& controls) const {
  controls.callsign = Value(m_Callsign);
  controls.comment = Value(m_Comment);
}

}  // namespace olvek
