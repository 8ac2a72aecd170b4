// The gateway: settings, the sound card, the server session with its
// receiver and sender threads, the reconnect watchdog and the timers. It
// owns no widgets; it reports to an OperatorInterface. Every public call
// runs on the main (Qt) thread; the worker threads post to it.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/Morse.h"
#include "gateway/ConnectionState.h"
#include "gateway/OperatorInterface.h"
#include "gateway/Settings.h"
#include "gateway/SettingsStore.h"
#include "gateway/Wakeup.h"
#include "protocol/Msg.h"
#include "protocol/MsgQueue.h"

namespace olvek {

inline constexpr int kGatewayVersion = 250;

// What the operator's controls hold; taken into the settings with
// validation before they are used.
struct ControlValues {
  std::string host;
  std::string port;
  std::string call;
  std::string comm;
  std::string room;
  std::string pswd;
};

// Result codes of DTMF commands and errors, read to choose an announcement.
inline constexpr int kAnnounceError = 81;

// A stable 32-bit identifier of the file system of the current directory.
uint32_t VolumeSerial();

class GatewayController : public SoundEngineHost {
 public:
  struct Options {
    int watchdogPeriodMs = 5000;
    int heartbeatMs = 250;
    int testStepMs = 5000;
  };

  GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture, SoundDevice& playback,
                    Options options);
  GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture, SoundDevice& playback)
      : GatewayController(store, ui, capture, playback, Options{}) {}
  ~GatewayController() override;

  // Window initialisation: command line, sound input, watchdog, timers.
  void Initialise(const std::string& commandLine);

  // Operator actions.
  void Connect();
  void Disconnect();
  void Send();
  void SelectRoom(const std::string& room);
  void ChangeTo(const std::string& server, const std::string& room, int port);
  void StartSending();  // push-to-talk pressed or squelch opened
  void StopSending();   // released or closed
  void SetVoxEnabled(bool enabled);
  // Ends any connection, stops both devices and calls `done` once they have
  // closed and the settings are saved.
  void Shutdown(std::function<void()> done);

  // The card's direction (audio routing).
  void StartOutput();
  void StartInput();

  // SoundEngineHost.
  bool IsOnline() override { return m_State.IsOnline(); }
  bool WantPacket(bool silent) override;
  void Key() override;
  void Unkey() override;
  bool IsKeyed() override { return bKeyed; }
  int KeyingMethod() override { return m_Settings.rig.TYPE; }
  const MixInSound* KeyingTone() override { return &m_KeyingTone; }
  bool SquelchLineInUse() override { return m_Settings.rig.SQLLINE != 0; }
  bool QuietMode() override { return bQuietMode; }
  void SetLampColour(int red, int green, int blue) override { m_Ui.SetLamp(red, green, blue); }
  void PostEndOfConnection() override;
  void ShowDeviceError(const std::string& text) override { m_Ui.MessageBox(text, MessageIcon::Error); }

  // State for the operator interface and tests.
  struct AllSettings {
    MainSettings main = DefaultMainSettings();
    RigSettings rig;
  };
  const AllSettings& Settings() const { return m_Settings; }
  ControlValues& Controls() { return m_Controls; }
  const CConnectionState& State() const { return m_State; }
  int ServerVersion() const { return nServerVersion; }
  std::string Talker();
  bool QuietModeOn() const { return bQuietMode; }
  int AnnounceCode() const { return nAnnounceCode; }
  AudioEngine& Audio() { return m_Audio; }
  Morse& MorseGenerator() { return m_Morse; }

 private:
  struct JoinValues {
    std::string call, room, comm, pswd;
  };

  void Post(std::function<void()> work);
  bool TakeValues();
  bool OpenSocket();
  void EndOfConnection();
  void Redraw();
  void ServerText(const std::string& text);
  void Identify(uint8_t command);
  void QueueJoin();
  void TimerTick();
  void TestModeStep();
  void ApplySettings();
  void WatchdogLoop();
  void ReceiverLoop(int sock, JoinValues join);
  void SenderLoop(int sock);
  bool TxTimedOut();
  void FinishShutdown();

  SettingsStore& m_Store;
  OperatorInterface& m_Ui;
  Options m_Options;
  AllSettings m_Settings;
  ControlValues m_Controls;

  DtmfDecoder m_Dtmf;
  AudioEngine m_Audio;
  Morse m_Morse;
  MixInSound m_KeyingTone;
  MsgQueue<CMsg> m_Outgoing;
  Wakeup m_SenderWake;

  CConnectionState m_State;
  int m_Socket = -1;
  std::atomic<int> nServerVersion{0};
  bool bLinkUp = false;
  StopFlag bStop{0};
  std::atomic<bool> bReceiverRunning{false};
  std::atomic<bool> bSenderRunning{false};
  std::atomic<bool> bDisconnecting{false};
  std::atomic<bool> bPingPending{false};
  std::thread m_Receiver;
  std::thread m_Sender;

  // Guarded by the audio engine's lock, which is the controller's lock.
  std::vector<std::string> CallList;
  std::vector<std::string> CommentList;
  std::string strTalker;
  std::string m_LoggedTalker;

  std::atomic<bool> bKeyed{false};
  ElapsedTimer txDurationTimer;
  ElapsedTimer txRestartTimer;
  std::atomic<bool> bTimedOut{false};
  std::atomic<int> m_TxTimeout{400};
  std::atomic<int> m_TxRestart{0};

  ElapsedTimer idleTimer;
  std::atomic<int> nIdleTicks{0};
  std::atomic<int> nAnnounceCode{999};
  bool bOutputIdle = false;
  bool bQuietMode = false;
  bool bClosing = false;

  std::thread m_Watchdog;
  std::mutex m_WatchdogLock;
  std::condition_variable m_WatchdogWake;
  bool m_WatchdogQuit = false;

  std::mt19937 m_Random;
  std::function<void()> m_ShutdownDone;
  int m_ShutdownWaits = 0;

  // Declared last: destroyed first, so queued work never outlives the rest.
  QObject m_Context;
  QTimer m_Heartbeat;
  QTimer m_TestTimer;
  QTimer m_ShutdownPoll;
};

}  // namespace olvek
