// The gateway: a mediator between the operator's commands, the server link,
// the transmit path, the repeater control and the timers. Faces observe its
// GatewayState and send GatewayCommands; the socket, sound card and rig are
// built in app/ and handed in. Every call runs on the main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/SoundDevice.h"
#include "core/Clock.h"
#include "audio/MixerControl.h"
#include "gateway/AutoLevel.h"
#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"
#include "gateway/OperatorControls.h"
#include "gateway/OperatorDialog.h"
#include "gateway/OperatorInterface.h"
#include "gateway/ReconnectWatchdog.h"
#include "gateway/RepeaterControl.h"
#include "gateway/RetryReport.h"
#include "gateway/ServerLink.h"
#include "gateway/ShutdownSequence.h"
#include "gateway/SettingsSaver.h"
#include "gateway/SettingsStore.h"
#include "gateway/TestModeRunner.h"
#include "gateway/TransmitPath.h"
#include "platform/ReachabilityCheck.h"
#include "rig/Rig.h"

namespace olvek {

// Makes the keying and squelch hardware: the rig reads its own keys of
// section TX_CTRL. The environment carries the gateway's events, clock and
// squelch settling time; the factory adds the hardware's side.
using RigFactory = std::function<std::unique_ptr<Rig>(const SettingsSection& txCtrl, RigEnvironment environment)>;

class GatewayController : public GatewayCommands,
                          private ServerLink::Listener,
                          private RepeaterControl::Host,
                          private TestModeRunner::Gateway {
 public:
  struct Options {
    SessionFactory makeSession;
    RigFactory makeRig;
    // Asks whether the internet is reachable, before a dial-up connect and
    // now and then while connected. None: no check is ever made.
    ReachabilityFactory makeReachabilityCheck;
    const Clock* clock = &SteadyClock::Instance();
    int watchdogPeriodMs = 5000;
    int testStepMs = 5000;
    int serverQuietLimitMs = 60000;
    uint32_t volumeSerial = 0;  // the HD value of the second version message
  };

  GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture, SoundDevice& playback,
                    Options options);
  ~GatewayController() override;

  // The command line, the sound input, the rig and the timers. With
  // `connectAtStart` the gateway connects from its settings as soon as it
  // runs, and keeps trying until it is in; a room on the command line
  // always does that.
  void Initialise(const std::string& commandLine, bool connectAtStart = false);
  GatewayState& State() { return m_State; }
  // The sound card's capture volume, which the automatic level control
  // turns down while ALC is on; none where the card has none.
  void SetCaptureVolume(std::unique_ptr<MixerControl> control) { m_AutoLevel.SetControl(std::move(control)); }
  // Ends any connection, stops both devices and calls `done` once they have
  // closed and the settings are saved.
  void Shutdown(std::function<void()> done);

  // GatewayCommands.
  Status Connect() override { return StartConnect(/*automatic=*/false); }
  void Disconnect() override;
  Status ChangeTo(const std::string& server, const std::string& room, int port) override;
  Status HandOff() override;
  void ChoosePreset(size_t index) override;
  Status UsePreset(size_t index) override;
  void SetPresets(const std::vector<PresetServer>& presets) override;
  void SetAnnouncements(const AnnouncementSettings& announcements) override;
  void SendComment() override;
  void SelectRoom(const std::string& room) override;
  void PushToTalk(bool pressed) override;
  void PlaySlot(const Announcement& slot) override { m_Repeater.PlaySlot(slot, KeyingSource::Announcement); }
  void SendId() override { m_Repeater.SendId(false); }
  void Apply() override;
  void SetControls(const ControlValues& controls) override;
  Status SetServerFields(const ServerFields& fields) override;
  void SetVoxEnabled(bool enabled) override;
  void SetVoxLevel(int level) override;
  void SetSilenceLevel(int level) override;
  void SetHarkelSquelchLevel(int level) override;
  void SetDtmfGain(size_t tone, int gain) override;
  void SetLineIn(bool on) override;
  void SetAlwaysOnTop(bool on) override;
  void SaveWindowPlace(const WindowPlace& place) override;
  void SetRestrictedBy(const std::string& name) override;
  void SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) override;
  void SetAutoReturn(bool on) override;
  void SetTransmitterDisabled(bool disabled) override;
  void ShowDtmfHelp() override;
  void Administer() override;
  void RequestRestrictions() override { m_Link.RequestRestrictions(); }
  void AddRestriction(const RestrictedUserInfo& record) override;
  void RemoveRestriction(const RestrictedUserInfo& record) override;
  void CloseRig() override;
  void SetRigSetup(const SettingValues& values) override;
  void ReconfigureRig() override;

  // What the timers and the DTMF decoder call; a test may call them too.
  void Heartbeat();
  // In how many ms the heartbeat runs next; -1 while nothing is due.
  int NextHeartbeatMs() const { return m_Heartbeat.isActive() ? m_Heartbeat.remainingTime() : -1; }
  void WatchdogTick() { m_Watchdog.Tick(); }
  void TestModeStep() {
    if (m_TestMode) m_TestMode->Step();
  }
  void OnDtmfDigit(char digit) { m_Repeater.OnDigit(digit); }

 private:
  // ServerLink::Listener.
  void OnConnected() override;
  void OnConnectFailed(const std::string& reason) override;
  void OnEnded() override { EndOfConnection(); }
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override { m_Transmit.RoomAudio(std::move(packet)); }
  void OnServerRequest(uint8_t command) override { m_Repeater.OnServerRequest(command); }
  void OnServerText(const std::string& text) override;
  // RepeaterControl::Host.
  bool IsOnline() const override { return m_Link.Flags().IsOnline(); }
  bool Connecting() const override { return m_Link.Flags().Connecting(); }
  void Tell(const std::string& text, MessageIcon icon, const std::string& caption = {}) override {
    m_Dialog.Tell(text, icon, caption);
  }
  // TestModeRunner::Gateway.
  void InvertSending() override { m_Transmit.InvertSending(); }

  TransmitPath::Events TransmitEvents();
  RigEvents RigEventsOfGateway();
  void ConfigureRig();
  void LevelsChanged();
  // The rig's settings and keys of TX_CTRL as they now stand, shown.
  void PublishRig();
  SettingsSnapshot Snapshot() const;
  // Tells the operator which field stops Send or Apply; false when one does.
  bool FieldsPass();
  // Tells the operator why `check` failed; false when it did.
  bool Passed(const ControlCheck& check);
  JoinValues CurrentJoin() const;
  // The operator's connect, or the watchdog's (`automatic`), which nobody
  // waits for at the window: it asks no question and keeps its log short.
  Status StartConnect(bool automatic);
  void AutoConnect();
  // A line about an attempt: always for the operator's, and for the
  // watchdog's only until their failure is being reported.
  void LogAttempt(const std::string& line);
  // Why the watchdog's attempts fail: in the log once, and the same reason
  // again after ten minutes.
  void AttemptFailed(const std::string& why);
  void OpenSession();
  void ConnectToServer();
  void InternetChecked(bool reachable);
  void UseInternet();
  void GiveUpConnecting(bool logged = true);
  void EndOfConnection();
  void Rejoin(bool roomChanged);
  // The heartbeat set to the earliest moment a part has something to do.
  void ScheduleHeartbeat();

  SettingsStore& m_Store;
  Options m_Options;
  struct AllSettings {
    MainSettings main = DefaultMainSettings();
    RigSettings rig;
  } m_Settings;
  // Keys of TX_CTRL beyond those of RigSettings that commands set: the rig
  // dialog's, the Harkel board's squelch level.
  SettingValues m_RigKeys;
  GatewayState m_State;
  SettingsSaver m_Saver;
  AutoLevel m_AutoLevel{m_State};
  OperatorDialog m_Dialog;
  OperatorControls m_Controls;
  TransmitPath m_Transmit;
  ServerLink m_Link;
  RepeaterControl m_Repeater;
  std::optional<TestModeRunner> m_TestMode;  // when the command line asks for the unattended test mode
  bool m_Disconnecting = false;        // the end of a connection is running
  bool m_ConnectionLost = false;       // the last connection was lost, not ended: the next is a reconnect
  std::unique_ptr<ReachabilityCheck> m_Reachability;
  bool m_CheckingBeforeConnect = false;  // a connect waits for the reachability check
  bool m_AutomaticAttempt = false;       // the watchdog started the attempt under way
  int m_Attempt = 0;                     // counts attempts, so a late answer finds its own
  RetryReport m_RefusedReport;  // the settings a connect would refuse
  RetryReport m_FailedReport;   // the watchdog's attempts that fail
  ShutdownSequence m_Shutdown;

  // Declared last: destroyed first, so queued work never outlives the rest.
  QObject m_Context;
  GatewayState::Observation m_SavesFollowState;
  GatewayState::Observation m_HeartbeatFollowsState;
  bool m_RescheduleQueued = false;
  ReconnectWatchdog m_Watchdog;
  QTimer m_Heartbeat;
};

}  // namespace olvek
