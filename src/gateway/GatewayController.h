// The gateway: a mediator between the operator, the server session, the
// sound card and the timers. It owns no widgets (it reports to an
// OperatorInterface) and no socket (a Session does). Every call runs on the
// main (Qt) thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "audio/AudioEngine.h"
#include "audio/Morse.h"
#include "core/Clock.h"
#include "core/Wakeup.h"
#include "gateway/Announcements.h"
#include "gateway/ConnectionState.h"
#include "gateway/ControlValues.h"
#include "gateway/OperatorInterface.h"
#include "gateway/ReconnectWatchdog.h"
#include "gateway/Settings.h"
#include "gateway/SettingsStore.h"
#include "gateway/StationList.h"
#include "gateway/TestMode.h"
#include "gateway/TransmitControl.h"
#include "rig/Rig.h"
#include "session/Session.h"

namespace olvek {

// Room audio queued for the transmitter beyond this (about five seconds)
// is dropped.
inline constexpr size_t kMaxQueuedRoomPackets = 42;
// After the gateway's own transmission, how long the transmitter waits for
// something to play (the room's courtesy request) before it is released.
inline constexpr int kAnswerWaitMs = 1500;


// Makes the session for one connection attempt.
using SessionFactory = std::function<std::unique_ptr<Session>(const SessionSettings& settings, int id,
                                                              SessionEvents& events, QObject& context,
                                                              MsgQueue<SoundPacket>& sound, Wakeup& senderWake)>;

class GatewayController : public SoundEngineHost, private SessionEvents {
 public:
  struct Options {
    int watchdogPeriodMs = 5000;
    int heartbeatMs = 250;
    int testStepMs = 5000;
    const Clock* clock = &SteadyClock::Instance();
    int serverQuietLimitMs = 60000;
    SessionFactory makeSession;  // empty: a real ServerSession
    PortOpener openPort;         // empty: real serial ports
    // The ALSA PCM of the sound card in use (a CM108 finds its HID node by it).
    std::string alsaPcm;
  };

  GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture, SoundDevice& playback,
                    Options options);
  GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture, SoundDevice& playback)
      : GatewayController(store, ui, capture, playback, Options{}) {}
  ~GatewayController() override;

  // Command line, sound input, watchdog, timers.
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
  // The identification once, as a test of the Morse settings.
  void Apply();
  // Copies preset `index` into the server, room, port and password; does not connect.
  void ChoosePreset(size_t index);
  void SetAutoReturn(bool on);
  void ShowDtmfHelp();
  // One announcement slot or timed entry: Morse text or a wave file.
  void PlaySlot(const Announcement& slot);
  // A DTMF digit from the receiver's audio.
  void OnDtmfDigit(char digit);
  // Ends any connection, stops both devices and calls `done` once they have
  // closed and the settings are saved.
  void Shutdown(std::function<void()> done);

  // SoundEngineHost.
  bool IsOnline() override { return m_State.IsOnline(); }
  bool WantPacket(bool silent) override { return m_Stations.WantsPacket(silent, m_Settings.main.callsign); }
  void Key() override;
  void Unkey() override;
  bool IsKeyed() override { return m_Transmit.Keyed(); }
  int KeyingMethod() override { return m_Rig->KeyingMethod(); }
  const MixInSound* KeyingTone() override { return m_KeyingTone.m_Samples.empty() ? nullptr : &m_KeyingTone; }
  bool SquelchLineInUse() override { return m_Rig->SquelchLineInUse(); }
  bool QuietMode() override { return m_QuietMode; }
  void SetLampColour(int red, int green, int blue) override { m_Ui.SetLamp(red, green, blue); }
  void Log(const std::string& line) override { m_Ui.Event(line); }
  void ShowDeviceError(const std::string& text) override { m_Ui.MessageBox(text, MessageIcon::Error); }

  struct AllSettings {
    MainSettings main = DefaultMainSettings();
    RigSettings rig;
  };
  const AllSettings& Settings() const { return m_Settings; }
  ControlValues& Controls() { return m_Controls; }
  const ConnectionState& State() const { return m_State; }
  int ServerVersion() const { return m_Session ? m_Session->ServerVersion() : 0; }
  const std::string& Talker() const { return m_Stations.Talker(); }
  bool QuietModeOn() const { return m_QuietMode; }
  int AnnounceCode() const { return m_AnnounceCode; }
  AudioEngine& Audio() { return m_Audio; }
  Rig& RigHardware() { return *m_Rig; }
  ReconnectWatchdog& Watchdog() { return m_Watchdog; }
  void TestModeStep();
  void Heartbeat() { HeartbeatTick(); }
  bool AutoReturn() const { return m_Settings.main.autoReturn != 0; }

 private:
  // SessionEvents.
  int CurrentSession() const override { return m_SessionId; }
  void OnConnected() override;
  void OnConnectFailed(const std::string& reason) override;
  void OnEnded() override { EndOfConnection(); }
  void OnServerSilent() override;
  void OnServerVersion(int version) override;
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override;
  void OnRoomList(std::vector<std::string> callsigns, std::vector<std::string> comments) override;
  void OnTalker(std::string callsign) override;
  void OnServerRequest(uint8_t command) override;
  void OnServerText(std::string text) override;
  void OnStatistics(std::vector<std::string> lines) override { m_Ui.ShowStatistics(lines); }
  void OnActiveRooms(std::vector<std::string> rooms) override;

  bool TakeValues();
  void OpenSession();
  void CloseSession(bool sayBye);
  void GiveUpConnecting();
  void EndOfConnection();
  void Redraw();
  void JoinAgain();
  void RoomAudioCutOff();
  void HeartbeatTick();
  void DtmfAnnouncementStep();
  void IdleStep();
  void ReturnToFirstPreset();
  // The Morse of a text from the settings, or none when it has nothing to send.
  std::unique_ptr<MixInSound> MorseOf(const std::string& text);
  // A DTMF connect is announced once its outcome is known.
  void SettleConnectAnnouncement(bool connected);
  void RestartIdleTimer();
  void ApplySettings();
  void ConfigureRig();
  void OnSquelch(bool open);
  void FinishShutdown();
  JoinValues CurrentJoin() const;

  SettingsStore& m_Store;
  OperatorInterface& m_Ui;
  Options m_Options;
  AllSettings m_Settings;
  ControlValues m_Controls;

  DtmfDecoder m_Dtmf;
  AudioEngine m_Audio;
  Morse m_Morse;
  MixInSound m_KeyingTone;

  ConnectionState m_State;
  Wakeup m_SenderWake;
  std::unique_ptr<Session> m_Session;
  int m_SessionId = 0;
  bool m_LinkUp = false;         // cleared only by the operator's Disconnect
  bool m_Disconnecting = false;  // the end of a connection is running

  StationList m_Stations;
  std::string m_LoggedTalker;
  TransmitControl m_Transmit;
  ElapsedTimer m_IdleTimer;
  int m_IdleTicks = 0;
  int m_AnnounceCode = kAnnounceNothing;
  std::string m_Digits;
  ElapsedTimer m_DigitTimer;
  int m_VoxRestore = 0;  // 1: show the VOX box checked again, 2: unchecked
  bool m_ConnectOutcomePending = false;  // a DTMF connect waits for its outcome
  bool m_AnnounceOnOutcome = false;      // and its announcement step has passed
  bool m_OutputIdle = false;
  bool m_DroppingRoomAudio = false;
  bool m_UnkeyToLog = false;
  bool m_QuietMode = false;
  bool m_Closing = false;
  TestMode m_TestMode;
  std::unique_ptr<Rig> m_Rig;
  std::function<void()> m_ShutdownDone;
  int m_ShutdownWaits = 0;

  // Declared last: destroyed first, so queued work never outlives the rest.
  QObject m_Context;
  ReconnectWatchdog m_Watchdog;
  QTimer m_Heartbeat;
  QTimer m_TestTimer;
  QTimer m_ShutdownPoll;
};

}  // namespace olvek
