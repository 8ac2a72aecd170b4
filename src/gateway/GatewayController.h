// The gateway: a mediator that owns its parts (the server link and the
// connection's life around it, the transmit path, the rig's configuration,
// the repeater control, the settings and their commands, the timers), wires
// them together and hands each of the operator's commands to one of them.
// Faces observe its GatewayState and send GatewayCommands; the session, sound
// card and rig are made by factories from app/. Every call runs on the main
// thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "audio/MixerControl.h"
#include "audio/SoundDevice.h"
#include "core/BackgroundWorker.h"
#include "core/Clock.h"
#include "gateway/AutoLevel.h"
#include "gateway/ConnectionLifecycle.h"
#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"
#include "gateway/OperatorControls.h"
#include "gateway/OperatorDialog.h"
#include "gateway/OperatorInterface.h"
#include "gateway/RepeaterControl.h"
#include "gateway/RigConfiguration.h"
#include "gateway/ServerLink.h"
#include "gateway/SettingsCommands.h"
#include "gateway/SettingsSaver.h"
#include "gateway/SettingsStore.h"
#include "gateway/ShutdownSequence.h"
#include "gateway/TestModeRunner.h"
#include "gateway/TransmitPath.h"
#include "platform/ReachabilityCheck.h"

namespace olvek {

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
  Status Connect() override { return m_Connection.Connect(); }
  void Disconnect() override { m_Connection.Disconnect(); }
  Status ChangeTo(const std::string& server, const std::string& room, int port) override {
    return m_Connection.ChangeTo(server, room, port);
  }
  Status HandOff() override { return m_Connection.HandOff(); }
  // A face offers only the presets there are: an index past them changes nothing.
  void ChoosePreset(size_t index) override { (void)m_Controls.ChoosePreset(index); }
  Status UsePreset(size_t index) override { return m_Connection.UsePreset(index); }
  void SetPresets(const std::vector<PresetServer>& presets) override { m_SettingsCommands.SetPresets(presets); }
  void SetAnnouncements(const AnnouncementSettings& announcements) override {
    m_SettingsCommands.SetAnnouncements(announcements);
  }
  void SendComment() override { m_Connection.SendComment(); }
  void SelectRoom(const std::string& room) override { m_Connection.SelectRoom(room); }
  void PushToTalk(bool pressed) override { m_Transmit.PushToTalk(pressed); }
  void PlaySlot(const Announcement& slot) override { m_Repeater.PlaySlot(slot, KeyingSource::Announcement); }
  void SendId() override { m_Repeater.SendId(false); }
  void Apply() override;
  void SetControls(const ControlValues& controls) override { m_SettingsCommands.SetControls(controls); }
  Status SetServerFields(const ServerFields& fields) override { return m_SettingsCommands.SetServerFields(fields); }
  void SetVoxEnabled(bool enabled) override { m_SettingsCommands.SetVoxEnabled(enabled); }
  void SetVoxLevel(int level) override { m_SettingsCommands.SetVoxLevel(level); }
  void SetSilenceLevel(int level) override { m_SettingsCommands.SetSilenceLevel(level); }
  void SetHarkelSquelchLevel(int level) override { m_Rig.SetHarkelSquelchLevel(level); }
  void SetDtmfGain(size_t tone, int gain) override { m_SettingsCommands.SetDtmfGain(tone, gain); }
  void SetLineIn(bool on) override { m_SettingsCommands.SetLineIn(on); }
  void SetAlwaysOnTop(bool on) override { m_SettingsCommands.SetAlwaysOnTop(on); }
  void SaveWindowPlace(const WindowPlace& place) override { m_SettingsCommands.SaveWindowPlace(place); }
  void SetRestrictedBy(const std::string& name) override { m_SettingsCommands.SetRestrictedBy(name); }
  void SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) override {
    m_SettingsCommands.SaveRestrictionColumns(widths);
  }
  void SetAutoReturn(bool on) override { m_SettingsCommands.SetAutoReturn(on); }
  void SetTransmitterDisabled(bool disabled) override { m_SettingsCommands.SetTransmitterDisabled(disabled); }
  void ShowDtmfHelp() override;
  void Administer() override;
  void RequestRestrictions() override { m_Link.RequestRestrictions(); }
  void AddRestriction(const RestrictedUserInfo& record) override;
  void RemoveRestriction(const RestrictedUserInfo& record) override;
  void CloseRig() override { m_Rig.Close(); }
  void SetRigSetup(const SettingValues& values) override { m_Rig.SetSetup(values); }
  void ReconfigureRig() override { m_Rig.Reconfigure(); }

  // What the timers and the DTMF decoder call; a test may call them too.
  void Heartbeat();
  // In how many ms the heartbeat runs next; -1 while nothing is due.
  int NextHeartbeatMs() const { return m_Heartbeat.isActive() ? m_Heartbeat.remainingTime() : -1; }
  void WatchdogTick() { m_Connection.WatchdogTick(); }
  void TestModeStep() {
    if (m_TestMode) m_TestMode->Step();
  }
  void OnDtmfDigit(char digit) { m_Repeater.OnDigit(digit); }

 private:
  // ServerLink::Listener.
  void OnConnected() override { m_Connection.OnConnected(); }
  void OnConnectFailed(const std::string& reason) override { m_Connection.OnConnectFailed(reason); }
  void OnEnded() override { m_Connection.EndOfConnection(); }
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override { m_Transmit.RoomAudio(std::move(packet)); }
  void OnServerRequest(uint8_t command) override { m_Repeater.OnServerRequest(command); }
  void OnServerText(const std::string& text) override { m_Connection.OnServerText(text); }
  // RepeaterControl::Host.
  bool IsOnline() const override { return m_Link.Flags().IsOnline(); }
  bool Connecting() const override { return m_Link.Flags().Connecting(); }
  void Tell(const std::string& text, MessageIcon icon, const std::string& caption = {}) override {
    m_Dialog.Tell(text, icon, caption);
  }
  // TestModeRunner::Gateway.
  void InvertSending() override { m_Transmit.InvertSending(); }

  TransmitPath::Events TransmitEvents();
  // The transmit path follows the settings as they now stand.
  void ApplySettings() { m_Transmit.Apply(m_Settings.main, m_Settings.rig, m_TestMode.has_value()); }
  SettingsSnapshot Snapshot() const;
  // The heartbeat set to the earliest moment a part has something to do.
  void ScheduleHeartbeat();

  SettingsStore& m_Store;
  Options m_Options;
  struct AllSettings {
    MainSettings main = DefaultMainSettings();
    RigSettings rig;
  } m_Settings;
  GatewayState m_State;
  SettingsSaver m_Saver;
  BackgroundWorker m_DeviceSearch;  // the machine's devices, for the rig dialog
  AutoLevel m_AutoLevel{m_State};
  OperatorDialog m_Dialog;
  OperatorControls m_Controls;
  TransmitPath m_Transmit;
  ServerLink m_Link;
  RepeaterControl m_Repeater;
  std::optional<TestModeRunner> m_TestMode;  // when the command line asks for the unattended test mode
  RigConfiguration m_Rig;
  SettingsCommands m_SettingsCommands;
  ShutdownSequence m_Shutdown;
  ConnectionLifecycle m_Connection;

  // Declared last: destroyed first, so queued work never outlives the rest.
  QObject m_Context;
  GatewayState::Observation m_SavesFollowState;
  GatewayState::Observation m_HeartbeatFollowsState;
  bool m_RescheduleQueued = false;
  QTimer m_Heartbeat;
};

}  // namespace olvek
