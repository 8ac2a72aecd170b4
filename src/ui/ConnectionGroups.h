// The "Connection" group (presets, server, port, password, room and the
// connect buttons) and the "Callsign / Comment" group.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

#include "ui/ShellActions.h"
#include "ui/StatusPanel.h"

namespace olvek {

// Shows and edits where the gateway connects; the offline-only fields lock while online.
class ConnectionGroup : public StatusPanel {
 public:
  // Without an explicit ShellActions, help and the monitor use DesktopShellActions().
  explicit ConnectionGroup(PanelContext context, ShellActions shell = DesktopShellActions());

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

  QPushButton* ConnectButton() const { return m_Connect; }
  QPushButton* DisconnectButton() const { return m_Disconnect; }
  QPushButton* HelpButton() const { return m_Help; }
  QPushButton* MonitorButton() const { return m_Monitor; }

 private:
  void ShowPresets(const std::vector<PresetServer>& presets);
  void ShowRooms(const GatewayStatus& status);
  void OpenHelp();
  void StartMonitor();

  QComboBox* m_Presets;
  QLineEdit* m_Server;
  QLineEdit* m_Port;
  QLineEdit* m_Password;
  QComboBox* m_Room;
  QPushButton* m_Monitor;
  QPushButton* m_EditPresets;
  QPushButton* m_Help;
  QPushButton* m_Connect;
  QPushButton* m_Disconnect;
  // The presets as last shown, compared to skip rebuilding and passed to the preset editor.
  std::vector<PresetServer> m_ShownPresets;
  ShellActions m_Shell;
  // Whether the last link aspect showed the gateway online; read by StartMonitor.
  bool m_Online = false;
  // The server's room list as last shown, compared to skip rebuilding the box.
  std::vector<std::string> m_ShownRooms;
};

class CallsignGroup : public StatusPanel {
 public:
  explicit CallsignGroup(PanelContext context);

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

 private:
  QLineEdit* m_Callsign;
  QLineEdit* m_Comment;
  QPushButton* m_Send;
};

}  // namespace olvek
