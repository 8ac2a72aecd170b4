#include "gateway/GatewayController.h"

#include <unistd.h>

#include <algorithm>

#include "core/Version.h"
#include "gateway/DtmfCommands.h"
#include "gateway/HandOffFile.h"
#include "gateway/RigDescription.h"
#include "platform/AlsaSoundDevice.h"
#include "rig/HarkelKeyer.h"
#include "rig/RigRegistry.h"
#include "rig/ToneSquelch.h"

namespace olvek {

GatewayController::GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture,
                                     SoundDevice& playback, Options options)
    : m_Store(store),
      m_Options(std::move(options)),
      m_Saver(m_Store, [this] { return Snapshot(); },
              [this](const Status& failed) {
                m_State.Log("cannot save the settings to " + m_Store.Path() + ": " + failed.Reason(),
                            Severity::Error);
              }),
      m_Dialog(ui, m_State),
      m_Controls(m_Settings.main, m_State),
      m_Transmit({capture, playback, m_Link, m_State, *m_Options.clock}, TransmitEvents()),
      m_Link(m_Options.makeSession, *this, m_State, m_Transmit.Outgoing()),
      m_Repeater(*this, m_Transmit, m_State, m_Settings.main, *m_Options.clock),
      m_Reachability(m_Options.makeReachabilityCheck ? m_Options.makeReachabilityCheck() : nullptr),
      // A setting to put right is an error; a server away may come back.
      m_RefusedReport(m_State, Severity::Error, *m_Options.clock),
      m_FailedReport(m_State, Severity::Warning, *m_Options.clock),
      m_Shutdown([this] { return m_Transmit.Closed(); }, [this] { m_Transmit.Release(); }),
      m_Watchdog(m_Options.watchdogPeriodMs, m_Link.Flags(),
                 {[this] { AutoConnect(); },
                  // Only a dial-up link idles out; nobody else is called.
                  [this] { return m_Settings.main.reconnect != 0 && m_Settings.main.dialUp != 0; },
                  [this] { UseInternet(); },
                  // When the next try is due, for the faces' countdown.
                  [this](int64_t wallMs) { m_State.Set(&GatewayStatus::nextAttemptWallMs, wallMs, kAspectLink); }}) {
  for (const auto& note : m_Store.LoadMainSettings(m_Settings.main)) m_State.Log(note, Severity::Warning);
  for (const auto& note : m_Store.LoadRigSettings(m_Settings.rig)) m_State.Log(note, Severity::Warning);
  m_Controls.ShowSettings();
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    status.rigSetup = DescribeRig();
    status.windowMemory = LoadWindowMemory(m_Store);
  });
  PublishRig();
  m_Repeater.SetUpMorse();
  // The heartbeat sleeps until a part has something to do: a single shot
  // set to the earliest such moment (Initialise starts it).
  m_Heartbeat.setSingleShot(true);
  m_Heartbeat.setTimerType(Qt::PreciseTimer);  // a coarse one may fire early, with nothing yet due
  QObject::connect(&m_Heartbeat, &QTimer::timeout, &m_Context, [this] { Heartbeat(); });
  // Whatever changed a setting published it; the saver keeps what changed.
  m_SavesFollowState = m_State.Observe([this](const GatewayStatus&, unsigned aspects) {
    if (aspects & kAspectControls) m_Saver.Changed();
  });
}

GatewayController::~GatewayController() { m_Link.Close(false); }

TransmitPath::Events GatewayController::TransmitEvents() {
  TransmitPath::Events events;
  events.deviceError = [this](const std::string& text) { Tell(text, MessageIcon::Error); };
  events.activity = [this] { m_Repeater.Activity(); };
  events.digit = [this](char digit) { m_Repeater.OnDigit(digit); };
  return events;
}

RigEvents GatewayController::RigEventsOfGateway() {
  RigEvents events;
  events.squelch = [this](bool open) { m_Transmit.SquelchSeen(open); };
  events.portError = [this](const std::string& message, const std::string& detail) {
    m_Repeater.Failed();
    m_State.Log("rig keying: " + message + " (" + detail + ")", Severity::Error);
    m_Dialog.Show(message, MessageIcon::Error);
  };
  events.log = [this](const std::string& line) { m_State.Log(line); };
  events.deviceLost = [this](const std::string& kind, const std::string& device, const std::string& reason) {
    m_Transmit.Devices().Lost(kind, device, reason);
  };
  events.deviceBack = [this](const std::string& kind) { m_Transmit.Devices().Back(kind); };
  // A keying write that failed: the faces show the fault, not a keyed transmitter.
  events.keyingFault = [this](const std::string& fault) {
    m_State.Set(&GatewayStatus::keyingFault, fault, kAspectRadio);
  };
  return events;
}

void GatewayController::Initialise(const std::string& commandLine, bool connectAtStart) {
  // Values from the command line are controls: they become settings only
  // once they pass the checks of a connect, so a refused one never
  // overwrites what is stored.
  ControlValues controls = m_Controls.Values();
  if (const auto test = ParseTestCommand(commandLine)) {
    if (!test->room.empty()) controls.room = test->room;
    if (!test->callsign.empty()) controls.callsign = test->callsign;
    m_TestMode.emplace(static_cast<TestModeRunner::Gateway&>(*this), static_cast<unsigned>(::getpid()),
                       m_Options.testStepMs);
    m_TestMode->Start();
    m_State.Log("test mode: room " + controls.room + ", callsign " + controls.callsign);
  } else if (!commandLine.empty() || connectAtStart) {
    if (!commandLine.empty()) {
      controls.room = commandLine;
      m_State.Log("joining room " + commandLine + " at once");
    }
    m_Link.Flags().SetReconnectWanted(true);
    // The first pass as soon as the loop runs: a gateway that a service
    // manager restarts should not sit out a whole watchdog period.
    QTimer::singleShot(0, &m_Context, [this] { m_Watchdog.Tick(); });
  }
  if (controls != m_Controls.Values()) m_Controls.Edit(controls);
  m_State.Set(&GatewayStatus::voxBoxShown, m_Settings.main.voxEnabled, kAspectRepeater);
  m_Transmit.Apply(m_Settings.main, m_Settings.rig, m_TestMode.has_value());
  if (m_Settings.rig.transmitterDisabled) {
    m_Transmit.SetTransmitterDisabled(true);
    m_State.Log("transmitter disabled (TxDisabled in " + m_Store.Path() + "): it is not keyed until enabled again");
  }
  m_Transmit.StartInput();
  m_Watchdog.Start();
  ConfigureRig();
  // Whatever could bring a part's moment forward (a digit, a key-down, a
  // connect, a lost card, a setting) changes the state: the heartbeat is set
  // again once the work at hand is done.
  m_HeartbeatFollowsState = m_State.Observe([this](const GatewayStatus&, unsigned aspects) {
    if ((aspects & ~kAspectLevels) == 0 || m_RescheduleQueued || m_Shutdown.Started()) return;
    m_RescheduleQueued = true;
    QMetaObject::invokeMethod(
        &m_Context,
        [this] {
          m_RescheduleQueued = false;
          if (!m_Shutdown.Started()) ScheduleHeartbeat();
        },
        Qt::QueuedConnection);
  });
  ScheduleHeartbeat();
}

void GatewayController::ConfigureRig() {
  RigEnvironment environment;
  environment.events = RigEventsOfGateway();
  environment.clock = m_Options.clock;
  environment.squelchSettlingMs = m_Settings.main.squelchSettlingMs;
  environment.receiverAudio = &m_Transmit.ReceiverAudio();
  // A CM108's HID node is found by the sound card it belongs to.
  environment.alsaPcm = AlsaPcmNameForSetting(m_Settings.rig.soundCard, m_Settings.rig.soundDevice);
  const StoredSection txCtrl = m_Store.Section("TX_CTRL");
  m_Transmit.SetRig(m_Options.makeRig(txCtrl, std::move(environment)));
  // What the window's input slider sets follows the method chosen, even
  // where its hardware could not be had.
  const bool harkel = RigRegistry::kMethodKey.Int(txCtrl) == HarkelKeyer::kType;
  const int level = std::clamp(HarkelKeyer::kLevelKey.Int(txCtrl), 0, 15);
  const bool tone = RigRegistry::kSquelchKey.Int(txCtrl) == ToneSquelch::kLine;
  m_State.Update(kAspectRadio, [&](GatewayStatus& status) {
    status.harkelSquelch = harkel;
    status.harkelSquelchLevel = level;
    status.toneSquelch = tone;
  });
  for (const auto& note : txCtrl.TakeNotes()) m_State.Log(note, Severity::Warning);
}

void GatewayController::CloseRig() {
  m_Transmit.SetRig(nullptr);
  // The dialog shows the file as it is now, and the devices there are now.
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    ReadRigValues(status.rigSetup, m_Store.Section("TX_CTRL"));
    for (const auto& [key, value] : m_RigKeys) status.rigSetup.values[key] = value;
    FindRigDevices(status.rigSetup);
  });
}

void GatewayController::ReconfigureRig() {
  // The rig reads its keys from the file: what was changed is written first.
  m_Saver.Flush([this] {
    // The time-out and the sound card are TX_CTRL keys too.
    for (const auto& note : m_Store.LoadRigSettings(m_Settings.rig)) m_State.Log(note, Severity::Warning);
    m_Transmit.Apply(m_Settings.main, m_Settings.rig, m_TestMode.has_value());
    PublishRig();
    ConfigureRig();
  });
}

void GatewayController::SetRigSetup(const SettingValues& values) {
  RigSettings& rig = m_Settings.rig;
  for (const auto& [key, value] : values) {
    SetSettingValue(m_RigKeys, key, value);
    int number = 0;
    const bool isNumber = ReadSettingNumber(value, number) == NumberReading::Number;
    if (key == "TxTimeout" && isNumber) rig.txTimeoutS = number;
    if (key == "TxRestart" && isNumber) rig.txRestartS = number;
    if (key == "SNCRD" && isNumber) rig.soundCard = number;
    if (key == "SoundDevice") rig.soundDevice = value;
  }
  m_Transmit.Apply(m_Settings.main, rig, m_TestMode.has_value());
  PublishRig();
}

void GatewayController::PublishRig() {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    status.rigSettings = m_Settings.rig;
    for (const auto& [key, value] : m_RigKeys) status.rigSetup.values[key] = value;
  });
}

SettingsSnapshot GatewayController::Snapshot() const {
  SettingsSnapshot snapshot{m_Settings.main, m_Settings.rig, {{"TX_CTRL", m_RigKeys}}};
  for (auto& section : WindowMemorySections(m_State.Status().windowMemory))
    snapshot.sections.push_back(std::move(section));
  return snapshot;
}

// ----- the controls and the settings -----

bool GatewayController::FieldsPass() { return Passed(m_Controls.CheckFields()); }

void GatewayController::SetControls(const ControlValues& controls) {
  m_Controls.Edit(controls);
  // A new Morse speed, tone or volume counts from the next identification.
  m_Repeater.SetUpMorse();
  m_Transmit.Apply(m_Settings.main, m_Settings.rig, m_TestMode.has_value());
}

bool GatewayController::Passed(const ControlCheck& check) {
  if (check.ok) return true;
  if (check.badCallsign) m_Repeater.Failed();
  Tell(check.error, MessageIcon::Error);
  return false;
}

void GatewayController::ChoosePreset(size_t index) { m_Controls.ChoosePreset(index); }

Status GatewayController::UsePreset(size_t index) {
  if (index >= m_Settings.main.presets.size())
    return Status::Failed("There is no preset " + std::to_string(index) + ".");
  const PresetServer preset = m_Settings.main.presets[index];
  if (IsOnline()) return ChangeTo(preset.server, preset.room, preset.port);
  ControlValues target = m_Controls.Values();
  target.host = preset.server;
  target.port = std::to_string(preset.port);
  target.room = preset.room;
  if (const ControlCheck check = m_Controls.Check(target); !check.ok) {
    m_State.Log("preset " + std::to_string(index) + " refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  // A connection under way is given up for the preset's.
  if (m_Link.Flags().Connecting() || m_Link.HasSession()) Disconnect();
  ChoosePreset(index);
  return Connect();
}

Status GatewayController::SetServerFields(const ServerFields& fields) {
  ControlValues controls = m_Controls.Values();
  if (fields.server) controls.host = *fields.server;
  if (fields.room) controls.room = *fields.room;
  if (fields.port) controls.port = std::to_string(*fields.port);
  for (const ControlCheck& check : {fields.server ? CheckHost(controls.host) : ControlCheck{},
                                    fields.room ? CheckRoom(controls.room) : ControlCheck{},
                                    fields.port ? CheckPort(controls.port) : ControlCheck{}}) {
    if (check.ok) continue;
    m_State.Log("automation: refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  m_Controls.Edit(controls);
  return Status::Done();
}

void GatewayController::SetVoxEnabled(bool enabled) {
  m_Transmit.SetVoxEnabled(enabled);
  m_Settings.main.voxEnabled = enabled;
  m_State.Set(&GatewayStatus::voxBoxShown, enabled, kAspectRepeater);
  m_Controls.SettingsChanged();
}

void GatewayController::SetVoxLevel(int level) {
  m_Settings.main.voxLevel = level;
  LevelsChanged();
}

void GatewayController::SetSilenceLevel(int level) {
  m_Settings.main.silenceLevel = level;
  LevelsChanged();
}

void GatewayController::SetDtmfGain(size_t tone, int gain) {
  if (tone >= m_Settings.main.dtmfGains.size()) return;
  m_Settings.main.dtmfGains[tone] = gain;
  LevelsChanged();
}

void GatewayController::LevelsChanged() {
  m_Transmit.Apply(m_Settings.main, m_Settings.rig, m_TestMode.has_value());
  m_Controls.SettingsChanged();
}

void GatewayController::SetHarkelSquelchLevel(int level) {
  level = std::clamp(level, 0, 15);
  m_Transmit.SetSquelchLevel(level);
  m_State.Set(&GatewayStatus::harkelSquelchLevel, level, kAspectRadio);
  SetSettingValue(m_RigKeys, HarkelKeyer::kLevelKey.key, std::to_string(level));
  PublishRig();
}

void GatewayController::SetLineIn(bool on) {
  m_Settings.main.lineIn = on ? 1 : 0;
  m_Controls.SettingsChanged();
  Tell("Changes to the Line In Option will take effect next time the program is started", MessageIcon::Information);
}

void GatewayController::SetAlwaysOnTop(bool on) {
  m_Settings.main.alwaysOnTop = on ? 1 : 0;
  m_Controls.SettingsChanged();
}

void GatewayController::SetPresets(const std::vector<PresetServer>& presets) {
  m_Settings.main.presets = presets;
  m_Controls.SettingsChanged();
}

void GatewayController::SetAnnouncements(const AnnouncementSettings& announcements) {
  m_Settings.main.idleMessageTick = announcements.idleMessageTick;
  m_Settings.main.announcements = announcements.timed;
  m_Settings.main.fixedSlots = announcements.fixedSlots;
  m_Controls.SettingsChanged();
}

void GatewayController::SetAutoReturn(bool on) {
  m_Settings.main.autoReturn = on ? 1 : 0;
  m_Controls.SettingsChanged();
}

void GatewayController::SaveWindowPlace(const WindowPlace& place) {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) { status.windowMemory.place = place; });
}

void GatewayController::SetRestrictedBy(const std::string& name) {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) { status.windowMemory.restrictedBy = name; });
}

void GatewayController::SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) { status.windowMemory.restrictionColumns = widths; });
}

void GatewayController::SetTransmitterDisabled(bool disabled) {
  if (disabled == m_State.Status().transmitterDisabled) return;
  m_Transmit.SetTransmitterDisabled(disabled);
  m_Settings.rig.transmitterDisabled = disabled;
  m_State.Log(disabled ? "transmitter disabled: it is not keyed until enabled again" : "transmitter enabled");
  PublishRig();
  // Saved at once: a restart, whatever its cause, keeps the switch.
  m_Saver.Flush(nullptr);
}

void GatewayController::Administer() {
  if (!IsOnline() || m_Settings.main.adminPassword.empty()) return;
  m_State.Log("asking the server for administration");
  m_Link.AdminRequest(m_Settings.main.adminPassword);
  m_Link.RequestRestrictions();
}

void GatewayController::AddRestriction(const RestrictedUserInfo& record) {
  m_State.Log("restricting " + record.callsign + ": " + record.KindText());
  m_Link.ChangeRestriction(record, true);
}

void GatewayController::RemoveRestriction(const RestrictedUserInfo& record) {
  // A removal carries no kind.
  RestrictedUserInfo removal = record;
  removal.restriction = kNotRestricted;
  m_State.Log("lifting the restriction of " + record.callsign);
  m_Link.ChangeRestriction(removal, false);
}

void GatewayController::ShowDtmfHelp() { m_Dialog.Show(kDtmfHelpText, MessageIcon::Information); }

// ----- connecting -----

JoinValues GatewayController::CurrentJoin() const {
  const auto& main = m_Settings.main;
  return {main.callsign, main.room, main.comment, main.serverPassword};
}

Status GatewayController::StartConnect(bool automatic) {
  auto& flags = m_Link.Flags();
  if (m_Shutdown.Started()) return Status::Failed("The gateway is shutting down.");
  if (flags.Connected()) return Status::Failed("Already connected.");
  if (flags.Connecting() || m_Link.HasSession() || m_CheckingBeforeConnect)
    return Status::Failed("A connection is being made.");
  m_AutomaticAttempt = automatic;
  ++m_Attempt;
  flags.SetConnecting(true);
  if (const ControlCheck check = m_Controls.CheckForConnect(); !Passed(check)) {
    GiveUpConnecting();
    return Status::Failed(check.error);
  }
  const auto& main = m_Settings.main;
  if (main.dialUp != 0 && m_Reachability) {
    // Asking brings a dial-up link up where the system is set up to; the
    // connect goes on when the answer comes.
    m_CheckingBeforeConnect = true;
    LogAttempt("checking the internet at " + main.internetTestUrl);
    m_Reachability->Start(main.internetTestUrl, [this](bool reachable) { InternetChecked(reachable); });
    return Status::Done();
  }
  ConnectToServer();
  return Status::Done();
}

// The watchdog's pass: nobody waits at the window for it, so values that a
// connect would refuse go to the log (not again for a while), never into a
// message box, and it tries again at its next pass.
void GatewayController::AutoConnect() {
  if (m_Shutdown.Started()) return;
  if (const ControlCheck check = m_Controls.Check(m_Controls.Values()); !check.ok) {
    if (check.badCallsign) m_Repeater.Failed();
    m_State.Set(&GatewayStatus::statusText, std::string("Unable to connect to the Server"), kAspectLink);
    m_RefusedReport.Say("not connecting: " + check.Summary(m_Controls.Origin(check, m_Store.Path())));
    return;
  }
  m_RefusedReport.Clear();
  (void)StartConnect(/*automatic=*/true);
}

void GatewayController::LogAttempt(const std::string& line) {
  if (!m_AutomaticAttempt || !m_FailedReport.Reporting()) m_State.Log(line);
}

void GatewayController::AttemptFailed(const std::string& why) {
  const std::string period = std::to_string(m_Options.watchdogPeriodMs / 1000);
  m_FailedReport.Say("cannot connect: " + why + "; trying again every " + period + " s");
}

void GatewayController::InternetChecked(bool reachable) {
  m_CheckingBeforeConnect = false;
  if (reachable) {
    ConnectToServer();
    return;
  }
  m_State.Set(&GatewayStatus::statusText, std::string("Unable to connect to the internet"), kAspectLink);
  if (m_AutomaticAttempt)
    AttemptFailed("Unable to connect to the internet");
  else
    m_State.Log("Unable to connect to the internet");
  m_Link.Flags().SetConnecting(false);
  m_Repeater.ConnectOutcome(false);
}

void GatewayController::ConnectToServer() {
  const auto& main = m_Settings.main;
  LogAttempt("connecting to " + main.host + ":" + std::to_string(main.port) + " as " + main.callsign);
  OpenSession();
}

void GatewayController::UseInternet() {
  // Only the asking matters: it keeps a dial-up link from idling out.
  if (m_Reachability) m_Reachability->Start(m_Settings.main.internetTestUrl, [](bool) {});
}

void GatewayController::OpenSession() {
  const auto& main = m_Settings.main;
  m_State.Update(kAspectLink, [&](GatewayStatus& status) {
    status.server = main.host;
    status.port = main.port;
    status.room = main.room;
  });
  m_Link.Open({main.host, main.port, CurrentJoin(), kGatewayVersion, m_Options.volumeSerial,
               m_Options.serverQuietLimitMs, {}});
}

void GatewayController::GiveUpConnecting(bool logged) {
  m_State.Set(&GatewayStatus::statusText, std::string("Unable to connect to the Server"), kAspectLink);
  if (logged) m_State.Log("Unable to connect to the Server");
  m_Link.Flags().SetConnecting(false);
  m_Repeater.ConnectOutcome(false);
}

void GatewayController::OnConnectFailed(const std::string& reason) {
  m_Repeater.Failed();
  // The watchdog tries again by itself: there is nothing to ask.
  if (m_AutomaticAttempt) {
    AttemptFailed(reason);
    GiveUpConnecting(/*logged=*/false);
    return;
  }
  m_State.Log(reason);
  if (m_Link.Flags().LinkUp() || m_TestMode || m_Shutdown.Started()) {
    GiveUpConnecting();
    return;
  }
  m_Dialog.Ask("Failed connection, Retry?", [this, attempt = m_Attempt](bool retry) {
    // An answer to an attempt that something else has ended since is void.
    if (attempt != m_Attempt || !m_Link.Flags().Connecting() || m_Link.HasSession()) return;
    if (retry && !m_Shutdown.Started())
      OpenSession();
    else
      GiveUpConnecting();
  });
}

void GatewayController::OnConnected() {
  auto& flags = m_Link.Flags();
  flags.SetConnected(true);
  flags.SetLinkUp(true);
  if (m_ConnectionLost) m_State.Count([](Counters& counters) { ++counters.reconnects; });
  m_ConnectionLost = false;
  m_FailedReport.Clear();
  m_Transmit.SessionStarted(m_Settings.main.squelchSettlingMs);
  m_Repeater.Activity();
  m_Link.ClearRoom();
  m_Link.Begin();
  const auto& main = m_Settings.main;
  m_State.Set(&GatewayStatus::caption, main.callsign, kAspectLink);
  m_State.Log("connected to " + main.host + ":" + std::to_string(main.port));
  m_Repeater.ConnectOutcome(true);
}

// ----- ending -----

void GatewayController::EndOfConnection() {
  if (m_Disconnecting) return;
  m_Disconnecting = true;
  auto& flags = m_Link.Flags();
  const bool wasConnecting = flags.Connecting();
  if (m_CheckingBeforeConnect) {
    m_Reachability->Cancel();
    m_CheckingBeforeConnect = false;
  }
  m_Transmit.StopSending();
  m_Transmit.Unkey();
  m_Transmit.StartInput();
  flags.SetReconnectWanted(false);
  const bool reconnect = flags.LinkUp() && m_Settings.main.reconnect != 0;
  const bool wasConnected = flags.Connected();
  if (wasConnected && flags.LinkUp()) m_ConnectionLost = true;
  m_Link.Close(/*sayBye=*/!flags.LinkUp() && wasConnected);
  m_Transmit.SessionEnded();
  m_Link.ClearRoom();
  flags.SetConnected(false);
  flags.SetConnecting(false);
  flags.SetReconnectWanted(reconnect);
  m_Disconnecting = false;
  if (reconnect) m_Repeater.PlayFixedSlot(kSlotDisconnect);
  if (wasConnected)
    m_State.Log(reconnect ? "connection lost; reconnecting" : (flags.LinkUp() ? "connection lost" : "disconnected"),
                reconnect || flags.LinkUp() ? Severity::Warning : Severity::Information);
  if (wasConnecting) m_Repeater.ConnectOutcome(false);
}

void GatewayController::Disconnect() {
  m_ConnectionLost = false;  // what connects next is a new connection
  m_Link.Flags().SetLinkUp(false);
  m_Link.Flags().SetReconnectWanted(false);
  m_State.Set(&GatewayStatus::nextAttemptWallMs, int64_t{0}, kAspectLink);  // no try is due any more
  EndOfConnection();
}

void GatewayController::OnServerText(const std::string& text) {
  m_Repeater.Failed();
  m_State.Log("the server ends the session; its text follows");
  Disconnect();
  m_Controls.ClearReconnect();
  Tell(text, MessageIcon::Information);
}

// ----- room and server changes -----

void GatewayController::Rejoin(bool roomChanged) {
  m_Link.Join(CurrentJoin());
  m_State.Set(&GatewayStatus::room, m_Settings.main.room, kAspectLink);
  if (!roomChanged) return;
  m_Transmit.ReturnToInput();
  m_Transmit.Unkey();
  m_Repeater.Activity();
  m_State.Log("joining room " + m_Settings.main.room);
}

void GatewayController::SendComment() {
  if (!IsOnline() || !FieldsPass()) return;
  Rejoin(m_Settings.main.room != m_Link.JoinedRoom());
}

void GatewayController::SelectRoom(const std::string& room) {
  m_Controls.SetRoom(room);
  if (!IsOnline() || !FieldsPass()) return;
  Rejoin(true);
}

Status GatewayController::ChangeTo(const std::string& server, const std::string& room, int port) {
  ControlValues target = m_Controls.Values();
  target.host = server;
  target.port = std::to_string(port);
  target.room = room;
  // Refused before anything is dropped: a change that could not connect
  // would leave a working gateway offline.
  if (const ControlCheck check = m_Controls.Check(target); !check.ok) {
    m_State.Log("change refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  // "The same server" is where the live session is, whatever a face typed
  // into the controls meanwhile; they show where the gateway is afterwards.
  if (IsOnline() && m_Link.Serves(server, port)) {
    const bool sameRoom = room == m_Link.JoinedRoom();
    m_Controls.SetServer(server, port, room);
    if (sameRoom) return Status::Done();
    m_Link.ForgetTalker();
    SendComment();
    return Status::Done();
  }
  if (m_Link.Flags().Connected() || m_Link.Flags().Connecting() || m_Link.HasSession()) Disconnect();
  m_Controls.SetServer(server, port, room);
  return Connect();
}

Status GatewayController::HandOff() {
  const std::string path = HandOffFilePath(m_Store.Path());
  const HandOffFile file = TakeHandOffFile(path);
  if (!file.found) {
    m_State.Log("hand-off: no file " + path);
    return Status::Failed("There is no hand-off file " + path + ".");
  }
  if (!file.refusal.empty()) {
    m_State.Log("hand-off: " + path + " " + file.refusal + "; left as it is, nothing changed", Severity::Warning);
    return Status::Failed("The hand-off file " + path + " " + file.refusal + ".");
  }
  if (!file.removeError.empty()) m_State.Log("hand-off: cannot delete " + path + ": " + file.removeError);
  if (!file.target) {
    m_State.Log("hand-off: " + path + " holds " + std::to_string(file.lines) +
                " of its three lines (server, room, port); deleted, nothing changed");
    return Status::Failed("The hand-off file " + path + " holds " + std::to_string(file.lines) +
                          " of its three lines (server, room, port).");
  }
  const HandOffTarget& target = *file.target;
  m_State.Log("hand-off: to server " + target.server + ":" + std::to_string(target.port) + ", room " + target.room);
  return ChangeTo(target.server, target.room, target.port);
}

// ----- audio -----

void GatewayController::PushToTalk(bool pressed) { m_Transmit.PushToTalk(pressed); }

void GatewayController::Apply() {
  if (!FieldsPass()) return;
  m_Repeater.SendId(/*test=*/true);
}

// ----- timers -----

void GatewayController::Heartbeat() {
  m_Controls.FillEmptyCodes();
  m_Repeater.Tick(IsOnline());
  m_Transmit.Tick();
  if (!m_Shutdown.Started()) ScheduleHeartbeat();
}

void GatewayController::ScheduleHeartbeat() {
  const NextTick next =
      Earliest(Earliest(m_Controls.NextTickIn(), m_Repeater.NextTickIn(IsOnline())), m_Transmit.NextTickIn());
  if (!next) {
    m_Heartbeat.stop();
    return;
  }
  // At least a millisecond: what is due now is done by the next heartbeat,
  // never in a loop that does not sleep.
  const int ms = static_cast<int>(std::clamp<uint32_t>(*next, 1, 24u * 3600 * 1000));
  if (m_Heartbeat.isActive() && m_Heartbeat.remainingTime() <= ms) return;
  m_Heartbeat.start(ms);
}

// ----- shutdown -----

void GatewayController::Shutdown(std::function<void()> done) {
  m_Shutdown.Begin();
  if (m_TestMode) m_TestMode->Stop();
  m_Heartbeat.stop();
  m_Watchdog.Stop();
  Disconnect();
  m_Transmit.StopDevices();
  // Then whatever changed is saved, off the main thread, before `done`.
  m_Shutdown.AwaitDevices([this, done = std::move(done)]() mutable { m_Saver.Flush(std::move(done)); });
}

}  // namespace olvek
