#include "gateway/GatewayController.h"

#include <unistd.h>

#include "gateway/DtmfCommands.h"
#include "gateway/RigDescription.h"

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
      m_Rig({m_Store, m_Settings.rig, m_Settings.main, m_Transmit, m_Repeater, m_Dialog, m_State, m_Saver,
             *m_Options.clock, [this] { ApplySettings(); }},
            m_Options.makeRig),
      m_SettingsCommands({m_Settings.main, m_Settings.rig, m_Saver, m_Controls, m_Transmit, m_Repeater, m_Rig,
                          m_Dialog, m_State, [this] { ApplySettings(); }}),
      m_Shutdown([this] { return m_Transmit.Closed(); },
                 [this](std::function<void()> released) { m_Transmit.Release(std::move(released)); }),
      m_Connection({m_Link, m_Transmit, m_Repeater, m_Controls, m_Dialog, m_State, m_Settings.main, m_Store, m_Shutdown,
                    *m_Options.clock, [this] { return m_TestMode.has_value(); }},
                   {m_Options.makeReachabilityCheck ? m_Options.makeReachabilityCheck() : nullptr,
                    m_Options.watchdogPeriodMs, m_Options.serverQuietLimitMs, m_Options.volumeSerial}) {
  for (const auto& note : m_Store.LoadMainSettings(m_Settings.main)) m_State.Log(note, Severity::Warning);
  for (const auto& note : m_Store.LoadRigSettings(m_Settings.rig)) m_State.Log(note, Severity::Warning);
  m_Controls.ShowSettings();
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    status.rigSetup = DescribeRig();
    status.windowMemory = LoadWindowMemory(m_Store);
  });
  m_Rig.Publish();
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

void GatewayController::Initialise(const std::string& commandLine, bool connectAtStart) {
  // Values from the command line are controls: they become settings only
  // once they pass the checks of a connect, so a refused one never
  // overwrites what is stored.
  ControlValues controls = m_Controls.Values();
  const auto test = ParseTestCommand(commandLine);
  if (test) {
    if (!test->room.empty()) controls.room = test->room;
    if (!test->callsign.empty()) controls.callsign = test->callsign;
    m_TestMode.emplace(static_cast<TestModeRunner::Gateway&>(*this), static_cast<unsigned>(::getpid()),
                       m_Options.testStepMs);
    m_TestMode->Start();
    m_State.Log("test mode: room " + controls.room + ", callsign " + controls.callsign);
  } else if (!commandLine.empty()) {
    controls.room = commandLine;
    m_State.Log("joining room " + commandLine + " at once");
  }
  if (controls != m_Controls.Values()) m_Controls.Edit(controls);
  m_State.Set(&GatewayStatus::voxBoxShown, m_Settings.main.voxEnabled, kAspectRepeater);
  ApplySettings();
  if (m_Settings.rig.transmitterDisabled) {
    m_Transmit.SetTransmitterDisabled(true);
    m_State.Log("transmitter disabled (TxDisabled in " + m_Store.Path() + "): it is not keyed until enabled again");
  }
  m_Transmit.StartInput();
  m_Connection.StartWatchdog(/*connectSoon=*/!test && (!commandLine.empty() || connectAtStart));
  m_Rig.Configure();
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

SettingsSnapshot GatewayController::Snapshot() const {
  SettingsSnapshot snapshot{m_Settings.main, m_Settings.rig, {{"TX_CTRL", m_Rig.Keys()}}};
  for (auto& section : WindowMemorySections(m_State.Status().windowMemory))
    snapshot.sections.push_back(std::move(section));
  return snapshot;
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

void GatewayController::Apply() {
  if (!m_Connection.FieldsPass()) return;
  m_Repeater.SendId(/*test=*/true);
}

void GatewayController::Heartbeat() {
  m_Controls.FillEmptyCodes();
  m_Repeater.Tick(IsOnline());
  m_Transmit.Tick();
  if (!m_Shutdown.Started()) ScheduleHeartbeat();
}

void GatewayController::ScheduleHeartbeat() {
  m_Repeater.FollowLink();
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

void GatewayController::Shutdown(std::function<void()> done) {
  m_Shutdown.Begin();
  if (m_TestMode) m_TestMode->Stop();
  m_Heartbeat.stop();
  m_Connection.StopWatchdog();
  Disconnect();
  m_Transmit.StopDevices();
  // Then whatever changed is saved, off the main thread, before `done`.
  // The ended session's Bye goes out before the program ends.
  m_Shutdown.AwaitDevices([this, done = std::move(done)]() mutable {
    m_Link.WhenClosed([this, done = std::move(done)]() mutable { m_Saver.Flush(std::move(done)); });
  });
}

}  // namespace olvek
