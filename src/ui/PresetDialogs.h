// "Edit Preset Servers", the preset list's editor, and "Edit Preset", one
// preset's fields. The editor works on a copy of the list; the list's rules
// are PresetListModel's, the dialogs only draw them.
#pragma once

#include <QDialog>

#include <vector>

#include "gateway/ListModels.h"
#include "gateway/Settings.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace olvek {

class GatewayCommands;

class PresetDialog : public QDialog {
 public:
  explicit PresetDialog(const PresetServer& preset, QWidget* parent = nullptr);

  // The fields as accepted; the port is checked on OK (1 to 65535).
  const PresetServer& Preset() const { return m_Preset; }
  void accept() override;

 private:
  PresetServer m_Preset;
  QLineEdit* m_Name;
  QLineEdit* m_Server;
  QLineEdit* m_Port;
  QLineEdit* m_Room;
  QLineEdit* m_Password;
};

class PresetEditorDialog : public QDialog {
 public:
  // newPreset: what "Add" offers, made from the connection the window shows.
  PresetEditorDialog(std::vector<PresetServer> presets, PresetServer newPreset, QWidget* parent = nullptr);

  const std::vector<PresetServer>& Presets() const { return m_Model.Presets(); }
  // Opens "Edit Preset" with the given fields; nothing when it is cancelled.
  void Add();
  void EditSelected();

 private:
  void Refresh();

  PresetListModel m_Model;
  PresetServer m_NewPreset;
  QListWidget* m_List;
  QPushButton* m_Remove;
  QPushButton* m_Edit;
  QPushButton* m_MoveUp;
  QPushButton* m_MoveDown;
};

// What "Add" offers: the server, port and room the window shows, no
// password, named "server - room". A port that is not a number is -1.
PresetServer NewPresetFrom(const QString& server, const QString& port, const QString& room);

// Opens the editor modally on a copy of the list; OK hands the edited list
// to the gateway, Cancel sends nothing.
void RunPresetEditor(GatewayCommands& commands, const std::vector<PresetServer>& presets,
                     const PresetServer& newPreset, QWidget* parent = nullptr);

}  // namespace olvek
