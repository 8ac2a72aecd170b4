/*
 * Builds the two preset dialogs on Qt widgets. PresetDialog loads one PresetServer into five line
 * edits and rebuilds it from them only when OK passes the port check. PresetEditorDialog holds a
 * PresetListModel: its buttons change the model, and the list widget is then redrawn from it.
 * NewPresetFrom makes the preset that "Add" starts from, and RunPresetEditor runs the editor and
 * passes the list on only after OK.
 */
#include "ui/PresetDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "gateway/GatewayCommands.h"
#include "ui/Controls.h"
#include "ui/IntegerField.h"

namespace olvek {

// The port range given to ReadInteger when OK is pressed.
constexpr int kPortMin = 1;
constexpr int kPortMax = 65535;

namespace {


}  // namespace

PresetDialog::PresetDialog(const PresetServer& preset, QWidget* parent) : QDialog(parent), m_Preset(preset) {
  setWindowTitle(Text("Edit Preset"));
  auto* form = new QFormLayout;
  m_Name = LabelledEdit(form, "Name");
  m_Server = LabelledEdit(form, "Server");
  m_Port = LabelledEdit(form, "Port");
  // Only digits can be typed, so a sign or a letter is refused, but an empty field or 70000 still
  // gets through here and is left to accept.
  m_Port->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_Port));
  m_Room = LabelledEdit(form, "Room");
  m_Password = LabelledEdit(form, "Password");
  m_Password->setEchoMode(QLineEdit::Password);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(OkCancel(this));

  m_Name->setText(Text(preset.name));
  m_Server->setText(Text(preset.server));
  m_Port->setText(QString::number(preset.port));
  m_Room->setText(Text(preset.room));
  m_Password->setText(Text(preset.password));
}

void PresetDialog::accept() {
  const std::optional<int> port = ReadInteger(m_Port, kPortMin, kPortMax);
  // A port that does not read returns before QDialog::accept, so the dialog stays open and
  // m_Preset keeps its old fields.
  if (!port) return;
  // The aggregate's order is password, port, room, server, name, which is the same order
  // NewPresetFrom uses.
  m_Preset = {Value(m_Password), *port, Value(m_Room), Value(m_Server), Value(m_Name)};
  QDialog::accept();
}

PresetEditorDialog::PresetEditorDialog(std::vector<PresetServer> presets, PresetServer newPreset, QWidget* parent)
    : QDialog(parent), m_Model(std::move(presets)), m_NewPreset(std::move(newPreset)) {
  setWindowTitle(Text("Edit Preset Servers"));
  m_List = Named(new QListWidget, Text("Preset Servers"));
  auto* add = Button("Add");
  m_Remove = Button("Remove");
  m_Edit = Button("Edit");
  m_MoveUp = Button("Move up");
  m_MoveDown = Button("Move down");
  auto* side = new QVBoxLayout;
  for (QPushButton* button : {add, m_Remove, m_Edit, m_MoveUp, m_MoveDown}) side->addWidget(button);
  side->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(m_List, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(OkCancel(this));

  // Row -1 means there is no current row, and it becomes an empty selection in the model.
  connect(m_List, &QListWidget::currentRowChanged, this, [this](int row) {
    m_Model.Select(row >= 0 ? std::optional<size_t>(row) : std::nullopt);
  });
  connect(m_List, &QListWidget::itemDoubleClicked, this, [this] { EditSelected(); });
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(m_Edit, &QPushButton::clicked, this, [this] { EditSelected(); });
  connect(m_Remove, &QPushButton::clicked, this, [this] {
    // The model acts on its own selection, so the list is redrawn at once to show the new lines
    // and where the selection now is.
    m_Model.Remove();
    Refresh();
  });
  connect(m_MoveUp, &QPushButton::clicked, this, [this] {
    m_Model.MoveUp();
    Refresh();
  });
  connect(m_MoveDown, &QPushButton::clicked, this, [this] {
    m_Model.MoveDown();
    Refresh();
  });
  Refresh();
}

void PresetEditorDialog::Add() {
  // Each add starts from a copy of m_NewPreset, so repeated adds all begin with the same fields.
  PresetDialog dialog(m_NewPreset, this);
  if (dialog.exec() != QDialog::Accepted) return;
  m_Model.Add(dialog.Preset());
  Refresh();
}

void PresetEditorDialog::EditSelected() {
  const std::optional<size_t> line = m_Model.Selection();
  if (!line) return;
  // The selection indexes Presets(), and the dialog keeps its own copy of that line's preset.
  PresetDialog dialog(m_Model.Presets()[*line], this);
  if (dialog.exec() != QDialog::Accepted) return;
  m_Model.Edit(dialog.Preset());
  Refresh();
}

// The list shows the model's lines and its selection; the model is never
// read back from the list.
void PresetEditorDialog::Refresh() {
  // Without the blocker, clear() would emit currentRowChanged(-1) and wipe the model's selection
  // before it is read back below.
  const QSignalBlocker quiet(m_List);
  m_List->clear();
  for (const std::string& line : m_Model.Lines()) m_List->addItem(Text(line));
  const std::optional<size_t> line = m_Model.Selection();
  m_List->setCurrentRow(line ? static_cast<int>(*line) : -1);
}

PresetServer NewPresetFrom(const QString& server, const QString& port, const QString& room) {
  const std::string host = server.toStdString();
  const std::string roomName = room.toStdString();
  // For example, server "relay", port "x" and room "Lobby" give port -1 and the name "relay -
  // Lobby".
  return {"", ParseInteger(port).value_or(-1), roomName, host, host + " - " + roomName};
}

void RunPresetEditor(GatewayCommands& commands, const std::vector<PresetServer>& presets,
                     const PresetServer& newPreset, QWidget* parent) {
  PresetEditorDialog dialog(presets, newPreset, parent);
  if (dialog.exec() == QDialog::Accepted) commands.SetPresets(dialog.Presets());
}

}  // namespace olvek
