// The gateway's window: the station list with the status line under it, the
// operator's groups in their old order, and the log, over the one gateway
// state. It reads the state (as const), sends commands, and keeps nothing
// the other faces would need.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QSlider>

#include <functional>
#include <memory>

#include "audio/MixerControl.h"
#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"

namespace olvek {

class AnnouncementGroup;
class CallsignGroup;
class ConnectionGroup;
class DtmfGroup;
class LevelArea;
class LogPane;
class MixerFader;
class RestrictionsEditor;
class RfGatewayGroup;
class StationListView;
class StatusLine;
class StatusPanel;

class MainWindow : public QMainWindow {
 public:
  // The sound card's capture and playback volume controls, for the input
  // and output faders; where one is missing its fader stays disabled.
  struct MixerControls {
    std::unique_ptr<MixerControl> input;
    std::unique_ptr<MixerControl> output;
  };

  MainWindow(const GatewayState& state, GatewayCommands& commands, MixerControls mixer = {});
  ~MainWindow() override;

  // What a close of the window asks for: the owner saves the window's
  // place, shuts the gateway down and ends the program.
  void SetCloseRequest(std::function<void()> request) { m_CloseRequest = std::move(request); }
  // Has the gateway write the window's size and place to the settings file.
  void SaveGeometry() const;
  const GatewayState& State() const { return m_State; }

  QAction* AlwaysOnTopAction() const { return m_AlwaysOnTop; }
  QAction* AdministrationAction() const { return m_Administration; }
  RestrictionsEditor* Administration() const { return m_Editor; }
  void SetAlwaysOnTop(bool on);
  void ShowAbout();
  static QString AboutText();

  StationListView* Stations() const { return m_Stations; }
  StatusLine* Status() const { return m_StatusLine; }
  LogPane* Log() const { return m_Log; }
  LevelArea* Levels() const { return m_Levels; }
  DtmfGroup* Dtmf() const { return m_Dtmf; }
  MixerFader* InputFader() const { return m_InputFader; }
  MixerFader* OutputFader() const { return m_OutputFader; }
  // The faders act on another card's controls from now on.
  void UseMixer(MixerControls mixer);
  RfGatewayGroup* RfGateway() const { return m_RfGateway; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Build(MixerControls mixer, bool lineIn);
  void BuildMenu();
  void RestoreGeometry();
  void OnStatus(const GatewayStatus& status, unsigned aspects);
  void SendControls();
  void LetGoOfPushToTalk();

  const GatewayState& m_State;
  GatewayCommands& m_Commands;
  std::function<void()> m_CloseRequest;
  bool m_CloseRequested = false;

  StationListView* m_Stations = nullptr;
  StatusLine* m_StatusLine = nullptr;
  LogPane* m_Log = nullptr;
  ConnectionGroup* m_Connection = nullptr;
  CallsignGroup* m_Callsign = nullptr;
  AnnouncementGroup* m_Announcements = nullptr;
  RfGatewayGroup* m_RfGateway = nullptr;
  DtmfGroup* m_Dtmf = nullptr;
  LevelArea* m_Levels = nullptr;
  MixerFader* m_InputFader = nullptr;
  MixerFader* m_OutputFader = nullptr;
  std::vector<StatusPanel*> m_Panels;
  QAction* m_AlwaysOnTop = nullptr;
  QAction* m_Administration = nullptr;
  RestrictionsEditor* m_Editor = nullptr;  // made once: it keeps its sort for the whole run

  // Declared last: ends before the widgets it shows go.
  GatewayState::Observation m_Observation;
};

}  // namespace olvek
