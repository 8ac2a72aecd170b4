#include "gateway/GatewayController.h"

#include <unistd.h>

#include <QPointer>

#include <algorithm>

#include "core/Trace.h"
#include "core/Version.h"
#include "gateway/RigSetup.h"
#include "platform/VolumeSerial.h"
#include "protocol/Msg.h"
#include "session/ServerSession.h"

namespace olvek {

namespace {

std::unique_ptr<Session> MakeServerSession(const SessionSettings& settings, int id, SessionEvents& events,
                                           QObject& context, MsgQueue<SoundPacket>& sound, Wakeup& senderWake) {
  return std::make_unique<ServerSession>(settings, id, events, context, sound, senderWake);
}

}  // namespace

GatewayController::GatewayController(SettingsStore& store, OperatorInterface& ui, SoundDevice& capture,
                                     SoundDevice& playback, Options options)
    : m_Store(store),
      m_Ui(ui),
      m_Options(std::move(options)),
      m_Audio(capture, playback, m_Dtmf, *this, *m_Options.clock),
      m_Transmit(*m_Options.clock),
      m_IdleTimer(*m_Options.clock),
      m_DigitTimer(*m_Options.clock),
      m_TestMode(static_cast<unsigned>(::getpid())),
      m_Watchdog(m_Options.watchdogPeriodMs, m_State, [this] { Connect(); }) {
  if (!m_Options.makeSession) m_Options.makeSession = MakeServerSession;
  if (!m_Options.openPort) m_Options.openPort = OpenSerialPort;
  Rig::Events rigEvents;
  rigEvents.squelch = [this](bool open) { OnSquelch(open); };
  rigEvents.portError = [this](const std::string& message, const std::string& detail) {
    m_AnnounceCode = kAnnounceError;
    m_Ui.Event("rig keying: " + message + " (" + detail + ")");
    m_Ui.MessageBox(message, MessageIcon::Error);
  };
  rigEvents.log = [this](const std::string& line) { m_Ui.Event(line); };
  m_Rig = std::make_unique<Rig>(std::move(rigEvents), *m_Options.clock, m_Options.openPort);
  for (const auto& note : m_Store.LoadMainSettings(m_Settings.main)) m_Ui.Event(note);
  for (const auto& note : m_Store.LoadRigSettings(m_Settings.rig)) m_Ui.Event(note);
  ApplySettings();
  m_Dtmf.Initialise();
  // Handled after the packet that carried it, as a posted message would be.
  m_Dtmf.SetDigitHandler([this](char digit) {
    QMetaObject::invokeMethod(&m_Context, [this, digit] { OnDtmfDigit(digit); }, Qt::QueuedConnection);
  });
  // Every packet that goes to the room is channel activity.
  m_Audio.In().Packets().SetOnAdd([this] {
    m_SenderWake.Signal();
    RestartIdleTimer();
  });
  QObject::connect(&m_Heartbeat, &QTimer::timeout, &m_Context, [this] { HeartbeatTick(); });
  m_TestTimer.setSingleShot(true);
  QObject::connect(&m_TestTimer, &QTimer::timeout, &m_Context, [this] { TestModeStep(); });
  QObject::connect(&m_ShutdownPoll, &QTimer::timeout, &m_Context, [this] { FinishShutdown(); });
}

GatewayController::~GatewayController() {
  CloseSession(false);
  m_Rig->Close();
}

// Values that live in several places are brought in line with the settings.
void GatewayController::ApplySettings() {
  const auto& main = m_Settings.main;
  const auto& rig = m_Settings.rig;
  auto& in = m_Audio.In();
  in.SetVoxEnabled(main.voxEnabled);
  in.SetVoxLevel(main.voxLevel);
  in.SetSilenceLevel(main.silenceLevel);
  DtmfGains gains{};
  for (int i = 0; i < 8; ++i) gains[i] = main.dtmfGains[i];
  in.SetDtmfGains(gains);
  m_Morse.Setup(main.morseFrequency, main.morseWpm, main.morseVolume);
  m_KeyingTone.MakeTone(rig.toneFrequency, 200, rig.toneLevel, 0, 0);
  m_Transmit.SetLimits(rig.txTimeoutS, rig.txRestartS);
  m_Controls = {main.host, std::to_string(main.port), main.callsign, main.comment, main.room, main.serverPassword};
}

void GatewayController::Initialise(const std::string& commandLine) {
  m_Ui.ShowStations({}, -1, false);
  m_Ui.SetOnline(false);
  m_Ui.SetPushToTalkActive(false);
  m_Audio.In().SetCarrierOpen(false);
  // Values from the command line are controls: they become settings only
  // once they pass the checks of a connect, so a refused one never
  // overwrites what is stored.
  if (const auto test = ParseTestCommand(commandLine)) {
    if (!test->room.empty()) m_Controls.room = test->room;
    if (!test->callsign.empty()) m_Controls.callsign = test->callsign;
    m_QuietMode = true;
    m_Ui.Event("test mode: room " + m_Controls.room + ", callsign " + m_Controls.callsign);
    m_TestTimer.start(m_Options.testStepMs);
  } else if (!commandLine.empty()) {
    m_Controls.room = commandLine;
    m_State.SetReconnectWanted(true);
    m_Ui.Event("joining room " + commandLine + " at once");
  }
  m_Audio.In().Start();
  m_Watchdog.Start();
  ConfigureRig();
  m_Heartbeat.start(m_Options.heartbeatMs);
}

bool GatewayController::TakeValues() {
  const ControlCheck check = TakeControls(m_Controls, m_Settings.main);
  if (check.ok) return true;
  if (check.badCallsign) m_AnnounceCode = kAnnounceError;
  m_Ui.MessageBox(check.error, MessageIcon::Error);
  return false;
}

JoinValues GatewayController::CurrentJoin() const {
  const auto& main = m_Settings.main;
  return {main.callsign, main.room, main.comment, main.serverPassword};
}

// ----- rig keying and squelch -----

void GatewayController::ConfigureRig() {
  m_Rig->Configure(RigConfigFor(m_Settings.rig, m_Settings.main.squelchSettlingMs));
  Unkey();
}

void GatewayController::OnSquelch(bool open) {
  m_Ui.Event(open ? "squelch open" : "squelch closed");
  if (open)
    StartSending();
  else
    StopSending();
}

// ----- connecting -----

void GatewayController::Connect() {
  if (m_State.Connected() || m_Session || m_Closing) return;
  m_State.SetConnecting(true);
  if (!TakeValues()) {
    GiveUpConnecting();
    return;
  }
  m_Ui.Event("connecting to " + m_Settings.main.host + ":" + std::to_string(m_Settings.main.port) + " as " +
             m_Settings.main.callsign);
  OpenSession();
}

void GatewayController::OpenSession() {
  const SessionSettings settings{m_Settings.main.host, m_Settings.main.port, CurrentJoin(), kGatewayVersion,
                                 VolumeSerial(), m_Options.serverQuietLimitMs, {}};
  m_Session = m_Options.makeSession(settings, ++m_SessionId, *this, m_Context, m_Audio.In().Packets(),
                                    m_SenderWake);
  m_Session->Open();
}

// Ends the current session; nothing it queued or posted runs afterwards.
void GatewayController::CloseSession(bool sayBye) {
  if (!m_Session) return;
  ++m_SessionId;
  m_Session->End(sayBye);
  m_Session.reset();
  m_Audio.In().Packets().DeleteAll();
}

void GatewayController::GiveUpConnecting() {
  m_Ui.ShowStatus("Unable to connect to the Server");
  m_State.SetConnecting(false);
  SettleConnectAnnouncement(false);
}

void GatewayController::OnConnectFailed(const std::string& reason) {
  CloseSession(false);
  m_AnnounceCode = kAnnounceError;
  m_Ui.Event(reason);
  if (m_LinkUp || m_QuietMode || m_Closing) {
    GiveUpConnecting();
    return;
  }
  // Asked without blocking: the sound card keeps running meanwhile.
  QPointer<QObject> alive(&m_Context);
  m_Ui.AskYesNo("Failed connection, Retry?", [this, alive](bool retry) {
    if (!alive) return;
    if (retry && !m_Closing)
      OpenSession();
    else
      GiveUpConnecting();
  });
}

void GatewayController::OnConnected() {
  m_State.SetConnected(true);
  // Nothing captured or queued before this connection goes out on it.
  m_Audio.In().Packets().DeleteAll();
  m_Ui.SetOnline(true);
  m_Ui.SetPushToTalkActive(true);
  auto& in = m_Audio.In();
  in.SetCarrierOpen(false);
  m_Stations.SetTalker({});
  m_Audio.Out().LastAudio().Reset();
  in.SetHoldOffMs(static_cast<uint32_t>(std::max(0, m_Settings.main.squelchSettlingMs)));
  in.SetHoldOffTimer(&m_Audio.Out().LastAudio());
  m_Audio.StartInput();
  RestartIdleTimer();
  m_LinkUp = true;
  m_Stations.Clear();
  m_Transmit.Restart();
  m_Session->Begin();
  m_Ui.SetCaption(m_Settings.main.callsign);
  m_Ui.Event("connected to " + m_Settings.main.host + ":" + std::to_string(m_Settings.main.port));
  SettleConnectAnnouncement(true);
}

void GatewayController::OnServerSilent() {
  m_Ui.Event("nothing from the server for " + std::to_string(m_Options.serverQuietLimitMs / 1000) +
             " s: the link is taken as dead");
}

void GatewayController::OnServerVersion(int version) {
  m_Ui.Event("server version " + std::to_string(version) + "; joining room " + m_Settings.main.room);
}

// ----- ending -----

void GatewayController::EndOfConnection() {
  if (m_Disconnecting) return;
  m_Disconnecting = true;
  const bool wasConnecting = m_State.Connecting();
  StopSending();
  Unkey();
  m_Audio.StartInput();
  m_State.SetReconnectWanted(false);
  const bool reconnect = m_LinkUp && m_Settings.main.reconnect != 0;
  const bool wasConnected = m_State.Connected();
  CloseSession(/*sayBye=*/!m_LinkUp && wasConnected);
  // Nothing of the ended session stays on the air: the output plays what
  // the device holds, closes and unkeys.
  m_Audio.Out().Packets().DeleteAll();
  m_Audio.Out().Waves().DeleteAll();
  m_Stations.Clear();
  Redraw();
  m_Ui.SetOnline(false);
  m_Ui.SetPushToTalkActive(false);
  m_State.SetConnected(false);
  m_State.SetConnecting(false);
  m_State.SetReconnectWanted(reconnect);
  m_Disconnecting = false;
  if (reconnect) PlaySlot(m_Settings.main.fixedSlots[kSlotDisconnect]);
  if (wasConnected)
    m_Ui.Event(reconnect ? "connection lost; reconnecting" : (m_LinkUp ? "connection lost" : "disconnected"));
  if (wasConnecting) SettleConnectAnnouncement(false);
}

void GatewayController::Disconnect() {
  m_LinkUp = false;
  m_State.SetReconnectWanted(false);
  EndOfConnection();
}

void GatewayController::OnServerText(std::string text) {
  m_AnnounceCode = kAnnounceError;
  m_Ui.Event("the server ends the session: " + text);
  Disconnect();
  m_Settings.main.reconnect = 0;
  m_Ui.MessageBox(text, MessageIcon::Information);
}

// ----- room and server changes -----

void GatewayController::JoinAgain() { m_Session->Join(CurrentJoin()); }

void GatewayController::Send() {
  if (!IsOnline()) return;
  const std::string oldRoom = m_Settings.main.room;
  if (!TakeValues()) return;
  JoinAgain();
  if (m_Settings.main.room != oldRoom) {
    m_Audio.Out().SetReturnToInput(true);
    Unkey();
    RestartIdleTimer();
    m_Ui.Event("joining room " + m_Settings.main.room);
  }
  m_Store.SaveMainSettings(m_Settings.main);
}

void GatewayController::SelectRoom(const std::string& room) {
  m_Controls.room = room;
  if (!IsOnline() || !TakeValues()) return;
  JoinAgain();
  m_Audio.Out().SetReturnToInput(true);
  Unkey();
  RestartIdleTimer();
  m_Ui.Event("joining room " + room);
}

void GatewayController::ChangeTo(const std::string& server, const std::string& room, int port) {
  if (IsOnline()) {
    if (std::to_string(port) == m_Controls.port && server == m_Controls.host) {
      if (room == m_Controls.room) return;
      m_Controls.room = room;
      m_Stations.SetTalker({});
      Send();
      return;
    }
    Disconnect();
  }
  m_Controls.port = std::to_string(port);
  m_Controls.host = server;
  m_Controls.room = room;
  Connect();
}

// ----- the room -----

void GatewayController::OnRoomList(std::vector<std::string> callsigns, std::vector<std::string> comments) {
  m_Stations.SetRoom(std::move(callsigns), std::move(comments));
  Redraw();
}

void GatewayController::OnTalker(std::string callsign) {
  m_Stations.SetTalker(std::move(callsign));
  Redraw();
}

void GatewayController::OnActiveRooms(std::vector<std::string> rooms) {
  const std::string& current = m_Settings.main.room;
  if (std::find(rooms.begin(), rooms.end(), current) == rooms.end()) rooms.push_back(current);
  m_Ui.ShowRooms(rooms, current);
}

void GatewayController::Redraw() {
  const std::string& talker = m_Stations.Talker();
  const bool own = !talker.empty() && talker == m_Settings.main.callsign;
  m_Ui.ShowStations(m_Stations.Stations(), m_Stations.TalkerIndex(), own);
  if (talker != m_LoggedTalker) {
    m_LoggedTalker = talker;
    m_Ui.Event(talker.empty() ? "nobody talks" : (own ? "talking: this gateway" : "talking: " + talker));
  }
}

// ----- audio routing -----

void GatewayController::OnRoomAudio(std::unique_ptr<SoundPacket> packet) {
  const auto verdict = m_Transmit.Check();
  if (verdict.struck) RoomAudioCutOff();
  if (verdict.resumed) m_Ui.Event("transmit time-out over: room audio resumes");
  if (!verdict.play) return;
  // Only voice keys the transmitter; silence is played only while a
  // transmission goes on, and never holds up an output on its way back to
  // receiving.
  if (packet->m_Silent) {
    if (!m_Audio.OutputContinues()) return;
  } else {
    m_Audio.StartOutput();
  }
  // A server that sends faster than real time must not grow the queue
  // without end: what is beyond a few seconds is dropped.
  auto& queue = m_Audio.Out().Packets();
  if (queue.Count() >= kMaxQueuedRoomPackets) {
    if (!m_DroppingRoomAudio) m_Ui.Event("room audio arrives faster than it plays: dropping the excess");
    m_DroppingRoomAudio = true;
    return;
  }
  m_DroppingRoomAudio = false;
  queue.Add(std::move(packet));
  RestartIdleTimer();
}

void GatewayController::RestartIdleTimer() {
  m_IdleTimer.Reset();
  m_IdleTicks = 0;
}

void GatewayController::RoomAudioCutOff() {
  m_Audio.Out().Packets().DeleteAll();
  m_Audio.Out().SetReturnToInput(true);
  m_Ui.Event("transmit time-out: room audio cut off for " + std::to_string(m_Settings.rig.txRestartS) + " s");
}

void GatewayController::Key() {
  m_Rig->Key();
  m_Ui.SetLamp(255, 0, 0);
  if (m_Transmit.Key()) m_Ui.Event("transmitter keyed: room audio on the air");
}

void GatewayController::Unkey() {
  m_Rig->Unkey();
  m_Ui.SetLamp(128, 128, 128);
  if (m_Transmit.Unkey()) m_UnkeyToLog = true;
  // Said once the output has really closed, not while it still plays.
  if (m_UnkeyToLog && m_Audio.Out().Closed()) {
    m_UnkeyToLog = false;
    // The rig says by itself when a failed unkey has held at last.
    m_Ui.Event(m_Rig->UnkeyFailed() ? "transmitter released; the rig has not confirmed it yet" : "transmitter unkeyed");
  }
}

void GatewayController::StartSending() {
  if (SquelchLineInUse() && m_Audio.In().VoxEnabled()) return;
  m_Audio.In().SetCarrierOpen(true);
  m_Audio.StartInput();
}

void GatewayController::StopSending() {
  if (SquelchLineInUse() && m_Audio.In().VoxEnabled()) return;
  m_Audio.In().SetCarrierOpen(false);
  m_Audio.StartOutput();
  m_Audio.Out().AwaitAnswer(kAnswerWaitMs);
  m_Transmit.Restart();
  // Offline there is nobody to tell, and nothing may wait for the next session.
  if (m_Session && m_State.Connected()) m_Session->EndTransmission();
}

void GatewayController::SetVoxEnabled(bool enabled) {
  if (SquelchLineInUse() && m_Audio.In().CarrierOpen()) StopSending();
  m_Audio.In().SetVoxEnabled(enabled);
  m_Settings.main.voxEnabled = enabled;
}

// ----- timers -----

void GatewayController::HeartbeatTick() {
  if (m_DigitTimer.Elapsed() > 1000) DtmfAnnouncementStep();
  if (IsOnline()) IdleStep();
  // Push-to-talk is available only after a second without room audio.
  const uint32_t sinceAudio = m_Audio.Out().LastAudio().Elapsed();
  if (sinceAudio > 999 && !m_OutputIdle) {
    m_Ui.SetPushToTalkActive(true);
    m_OutputIdle = true;
  } else if (sinceAudio <= 999 && m_OutputIdle) {
    m_Ui.SetPushToTalkActive(false);
    m_Audio.In().SetCarrierOpen(false);
    m_OutputIdle = false;
  }
}

void GatewayController::TestModeStep() {
  switch (m_TestMode.Next(IsOnline(), m_State.Connecting())) {
    case TestAction::Connect:
      OLVEK_TRACE("Connecting\n");
      Connect();
      break;
    case TestAction::ToggleCarrier:
      m_Audio.In().SetCarrierOpen(!m_Audio.In().CarrierOpen());
      break;
    case TestAction::ChangeRoom:
      OLVEK_TRACE("Change room\n");
      SelectRoom(m_TestMode.RandomRoom());
      break;
    case TestAction::Disconnect:
      OLVEK_TRACE("Disconnecting\n");
      Disconnect();
      break;
    case TestAction::None:
      break;
  }
  if (!m_Closing && m_QuietMode) m_TestTimer.start(m_Options.testStepMs);
}

// ----- shutdown -----

void GatewayController::Shutdown(std::function<void()> done) {
  m_Closing = true;
  m_ShutdownDone = std::move(done);
  m_TestTimer.stop();
  m_Heartbeat.stop();
  m_Watchdog.Stop();
  Disconnect();
  auto& in = m_Audio.In();
  auto& out = m_Audio.Out();
  in.SetHandOver(false);
  out.SetHandOver(false);
  out.SetReturnToInput(false);
  if (!in.Closed()) in.Stop();
  if (!out.Closed()) out.Stop();
  m_ShutdownWaits = 0;
  FinishShutdown();
  if (m_ShutdownDone) m_ShutdownPoll.start(20);
}

void GatewayController::FinishShutdown() {
  auto& in = m_Audio.In();
  auto& out = m_Audio.Out();
  // A device that never reports its close is not waited for forever.
  if ((!in.Closed() || !out.Closed()) && ++m_ShutdownWaits < 250) return;
  m_ShutdownPoll.stop();
  if (!out.Closed()) out.OnClose();
  if (!in.Closed()) in.OnClose();
  Unkey();
  m_Rig->Close();
  if (!m_Store.SaveMainSettings(m_Settings.main)) m_Ui.Event("cannot save the settings to " + m_Store.Path());
  if (auto done = std::move(m_ShutdownDone)) {
    m_ShutdownDone = nullptr;
    done();
  }
}

}  // namespace olvek
