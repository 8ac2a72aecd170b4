/*
 * Drives a server connection from start to end around the ServerLink and its ConnectionState
 * flags. StartConnect refuses a second attempt and checks the controls. Where dial-up is set and a
 * reachability check exists, it waits for that check; then OpenSession hands the link its
 * parameters. The link's reports come back through OnConnected, OnConnectFailed, EndOfConnection
 * and OnServerText. m_AutomaticAttempt, set on each attempt, sends a failure either to
 * m_FailedReport or to the log and a retry question. ChangeTo, UsePreset and HandOff check the
 * target before anything is dropped, then rejoin on the live server or disconnect and connect
 * anew.
 */
#include "gateway/ConnectionLifecycle.h"

#include "core/Version.h"
#include "gateway/HandOffFile.h"

namespace olvek {

ConnectionLifecycle::ConnectionLifecycle(Parts parts, Options options)
    : m_Parts(std::move(parts)),
      m_WatchdogPeriodMs(options.watchdogPeriodMs),
      m_ServerQuietLimitMs(options.serverQuietLimitMs),
      m_VolumeSerial(options.volumeSerial),
      m_Reachability(std::move(options.reachability)),
      // A setting to put right is an error; a server away may come back.
      m_RefusedReport(m_Parts.state, Severity::Error, m_Parts.clock),
      m_FailedReport(m_Parts.state, Severity::Warning, m_Parts.clock),
      m_Watchdog(m_WatchdogPeriodMs, m_Parts.link.Flags(),
                 {[this] { AutoConnect(); },
                  // Only a dial-up link idles out; nobody else is called.
                  [this] { return m_Parts.settings.reconnect != 0 && m_Parts.settings.dialUp != 0; },
                  [this] { UseInternet(); },
                  // When the next try is due, for the faces' countdown.
                  [this](int64_t wallMs) {
                    m_Parts.state.Set(&GatewayStatus::nextAttemptWallMs, wallMs, kAspectLink);
                  }}) {}

void ConnectionLifecycle::StartWatchdog(bool connectSoon) {
  if (connectSoon) {
    m_Parts.link.Flags().SetReconnectWanted(true);
    // Queued on m_Context with no delay, so the first pass runs once the event loop turns and is
    // dropped if this object goes first. The reconnect flag is set beforehand so that pass sees
    // it.
    QTimer::singleShot(0, &m_Context, [this] { m_Watchdog.Tick(); });
  }
  m_Watchdog.Start();
}

bool ConnectionLifecycle::Passed(const ControlCheck& check) {
  if (check.ok) return true;
  // A bad callsign also counts as a failure for the repeater, besides the message to the operator.
  if (check.badCallsign) m_Parts.repeater.Failed();
  m_Parts.dialog.Tell(check.error, MessageIcon::Error);
  return false;
}

Status ConnectionLifecycle::UsePreset(size_t index) {
  if (index >= m_Parts.settings.presets.size())
    return Status::Failed("There is no preset " + std::to_string(index) + ".");
  // A copy, so whatever ChoosePreset or the connect changes in the settings cannot alter the
  // preset being used.
  const PresetServer preset = m_Parts.settings.presets[index];
  // Online, ChangeTo chooses between a rejoin on the same server and a reconnect; offline, the
  // controls are checked here first, so a refusal leaves everything as it was.
  if (IsOnline()) return ChangeTo(preset.server, preset.room, preset.port);
  ControlValues target = m_Parts.controls.Values();
  target.host = preset.server;
  target.port = std::to_string(preset.port);
  target.room = preset.room;
  if (const ControlCheck check = m_Parts.controls.Check(target); !check.ok) {
    m_Parts.state.Log("preset " + std::to_string(index) + " refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  // A connection under way is given up for the preset's.
  if (m_Parts.link.Flags().Connecting() || m_Parts.link.HasSession()) Disconnect();
  // A failure of ChoosePreset is returned as it is, and no connect follows.
  if (Status chosen = m_Parts.controls.ChoosePreset(index); !chosen) return chosen;
  return Connect();
}

JoinValues ConnectionLifecycle::CurrentJoin() const {
  const auto& main = m_Parts.settings;
  return {main.callsign, main.room, main.comment, main.serverPassword};
}

Status ConnectionLifecycle::StartConnect(bool automatic) {
  auto& flags = m_Parts.link.Flags();
  // Every refusal comes before any state changes, so a refused call leaves the flags and m_Attempt
  // untouched. A pending reachability check counts as a connect under way.
  if (m_Parts.shutdown.Started()) return Status::Failed("The gateway is shutting down.");
  if (flags.Connected()) return Status::Failed("Already connected.");
  if (flags.Connecting() || m_Parts.link.HasSession() || m_CheckingBeforeConnect)
    return Status::Failed("A connection is being made.");
  m_AutomaticAttempt = automatic;
  // A new number for each attempt, so a retry answer that belongs to an earlier attempt finds
  // itself stale.
  ++m_Attempt;
  // Connecting is set before the check, which is why a refusal goes through GiveUpConnecting to
  // clear it and report the outcome.
  flags.SetConnecting(true);
  if (const ControlCheck check = m_Parts.controls.CheckForConnect(); !Passed(check)) {
    GiveUpConnecting();
    return Status::Failed(check.error);
  }
  const auto& main = m_Parts.settings;
  if (main.dialUp != 0 && m_Reachability) {
    // Asking brings a dial-up link up where the system is set up to; the
    // connect goes on when the answer comes.
    m_CheckingBeforeConnect = true;
    LogAttempt("checking the internet at " + main.internetTestUrl);
    // The answer comes later in InternetChecked; EndOfConnection cancels the check if the
    // connection ends first.
    m_Reachability->Start(main.internetTestUrl, [this](bool reachable) { InternetChecked(reachable); });
    return Status::Done();
  }
  ConnectToServer();
  return Status::Done();
}

// The watchdog's pass: nobody waits at the window for it, so values that a
// connect would refuse go to the log (not again for a while), never into a
// message box, and it tries again at its next pass.
void ConnectionLifecycle::AutoConnect() {
  if (m_Parts.shutdown.Started()) return;
  // Checks what the controls hold now. A refusal changes only the status text and the report, so
  // the next pass checks again.
  if (const ControlCheck check = m_Parts.controls.Check(m_Parts.controls.Values()); !check.ok) {
    if (check.badCallsign) m_Parts.repeater.Failed();
    m_Parts.state.Set(&GatewayStatus::statusText, std::string("Unable to connect to the Server"), kAspectLink);
    m_RefusedReport.Say("not connecting: " + check.Summary(m_Parts.controls.Origin(check, m_Parts.store.Path())));
    return;
  }
  m_RefusedReport.Clear();
  (void)StartConnect(/*automatic=*/true);
}

void ConnectionLifecycle::LogAttempt(const std::string& line) {
  if (!m_AutomaticAttempt || !m_FailedReport.Reporting()) m_Parts.state.Log(line);
}

void ConnectionLifecycle::AttemptFailed(const std::string& why) {
  // Whole seconds by integer division: 5000 ms reads "5 s", and 1500 ms would read "1 s".
  const std::string period = std::to_string(m_WatchdogPeriodMs / 1000);
  m_FailedReport.Say("cannot connect: " + why + "; trying again every " + period + " s");
}

void ConnectionLifecycle::InternetChecked(bool reachable) {
  // Cleared first, so EndOfConnection no longer cancels a check that has already answered.
  m_CheckingBeforeConnect = false;
  if (reachable) {
    ConnectToServer();
    return;
  }
  m_Parts.state.Set(&GatewayStatus::statusText, std::string("Unable to connect to the internet"), kAspectLink);
  if (m_AutomaticAttempt)
    AttemptFailed("Unable to connect to the internet");
  else
    m_Parts.state.Log("Unable to connect to the internet");
  // An unreachable internet ends the attempt with the same flag and repeater outcome as
  // GiveUpConnecting, but with its own status text.
  m_Parts.link.Flags().SetConnecting(false);
  m_Parts.repeater.ConnectOutcome(false);
}

void ConnectionLifecycle::ConnectToServer() {
  const auto& main = m_Parts.settings;
  LogAttempt("connecting to " + main.host + ":" + std::to_string(main.port) + " as " + main.callsign);
  OpenSession();
}

void ConnectionLifecycle::UseInternet() {
  // Only the asking matters: it keeps a dial-up link from idling out.
  if (m_Reachability) m_Reachability->Start(m_Parts.settings.internetTestUrl, [](bool) {});
}

void ConnectionLifecycle::OpenSession() {
  const auto& main = m_Parts.settings;
  // The status shows the target before the link opens, so the faces show where it is connecting
  // even if the attempt fails.
  m_Parts.state.Update(kAspectLink, [&](GatewayStatus& status) {
    status.server = main.host;
    status.port = main.port;
    status.room = main.room;
  });
  m_Parts.link.Open({main.host, main.port, CurrentJoin(), kGatewayVersion, m_VolumeSerial,
               m_ServerQuietLimitMs, {}});
}

void ConnectionLifecycle::GiveUpConnecting(bool logged) {
  m_Parts.state.Set(&GatewayStatus::statusText, std::string("Unable to connect to the Server"), kAspectLink);
  // `logged` is false for the watchdog's failures, which AttemptFailed has already reported.
  if (logged) m_Parts.state.Log("Unable to connect to the Server");
  m_Parts.link.Flags().SetConnecting(false);
  m_Parts.repeater.ConnectOutcome(false);
}

void ConnectionLifecycle::OnConnectFailed(const std::string& reason) {
  // Every failed connect counts against the repeater first, automatic or not.
  m_Parts.repeater.Failed();
  // The watchdog tries again by itself: there is nothing to ask.
  if (m_AutomaticAttempt) {
    AttemptFailed(reason);
    GiveUpConnecting(/*logged=*/false);
    return;
  }
  m_Parts.state.Log(reason);
  // Nobody is asked while LinkUp still holds from an earlier connection, in the unattended mode,
  // or during shutdown; the attempt just ends.
  if (m_Parts.link.Flags().LinkUp() || m_Parts.quietMode() || m_Parts.shutdown.Started()) {
    GiveUpConnecting();
    return;
  }
  // Until the answer comes the flags stay Connecting, so StartConnect refuses new attempts. An end
  // of connection meanwhile clears Connecting and voids the answer.
  m_Parts.dialog.Ask("Failed connection, Retry?", [this, attempt = m_Attempt](bool retry) {
    // An answer to an attempt that something else has ended since is void.
    if (attempt != m_Attempt || !m_Parts.link.Flags().Connecting() || m_Parts.link.HasSession()) return;
    // A retry reopens the session directly: the attempt number stays, and neither the control
    // check nor the reachability check runs again.
    if (retry && !m_Parts.shutdown.Started())
      OpenSession();
    else
      GiveUpConnecting();
  });
}

void ConnectionLifecycle::OnConnected() {
  auto& flags = m_Parts.link.Flags();
  flags.SetConnected(true);
  flags.SetLinkUp(true);
  // Counted only when the last connection was lost rather than ended, which EndOfConnection
  // records in m_ConnectionLost.
  if (m_ConnectionLost) m_Parts.state.Count([](Counters& counters) { ++counters.reconnects; });
  m_ConnectionLost = false;
  m_FailedReport.Clear();
  // The transmit path takes the squelch settling time from the settings as they are at connect
  // time.
  m_Parts.transmit.SessionStarted(m_Parts.settings.squelchSettlingMs);
  m_Parts.repeater.Activity();
  m_Parts.link.ClearRoom();
  m_Parts.link.Begin();
  const auto& main = m_Parts.settings;
  m_Parts.state.Set(&GatewayStatus::caption, main.callsign, kAspectLink);
  m_Parts.state.Log("connected to " + main.host + ":" + std::to_string(main.port));
  m_Parts.repeater.ConnectOutcome(true);
}

void ConnectionLifecycle::EndOfConnection() {
  // A call made while an end is already running, from any of the calls below, returns at once.
  if (m_Disconnecting) return;
  m_Disconnecting = true;
  auto& flags = m_Parts.link.Flags();
  // Read before the flags are cleared below, for the connect outcome sent at the end.
  const bool wasConnecting = flags.Connecting();
  // A pending reachability check is cancelled and no longer counts as a connect under way.
  if (m_CheckingBeforeConnect) {
    m_Reachability->Cancel();
    m_CheckingBeforeConnect = false;
  }
  m_Parts.transmit.StopSending();
  m_Parts.transmit.Unkey();
  m_Parts.transmit.StartInput();
  flags.SetReconnectWanted(false);
  // Worked out before anything is reset. A drop with LinkUp still set and reconnect = 1 wants a
  // reconnect again at the end; after Disconnect, LinkUp is false and nothing is wanted.
  const bool reconnect = flags.LinkUp() && m_Parts.settings.reconnect != 0;
  const bool wasConnected = flags.Connected();
  if (wasConnected && flags.LinkUp()) m_ConnectionLost = true;
  // A bye is said only for a connected session that the operator ended: Disconnect clears LinkUp,
  // while a drop leaves it set.
  m_Parts.link.Close(/*sayBye=*/!flags.LinkUp() && wasConnected);
  m_Parts.transmit.SessionEnded();
  m_Parts.link.ClearRoom();
  flags.SetConnected(false);
  flags.SetConnecting(false);
  // Cleared at the start and set only here, so nothing during the teardown sees a reconnect
  // wanted.
  flags.SetReconnectWanted(reconnect);
  m_Disconnecting = false;
  if (reconnect) m_Parts.repeater.PlayFixedSlot(kSlotDisconnect);
  // A drop with reconnect logs "connection lost; reconnecting" and a drop without it "connection
  // lost", both as warnings. After the operator's Disconnect it logs "disconnected" as
  // information.
  if (wasConnected)
    m_Parts.state.Log(reconnect ? "connection lost; reconnecting"
                                : (flags.LinkUp() ? "connection lost" : "disconnected"),
                      reconnect || flags.LinkUp() ? Severity::Warning : Severity::Information);
  // Only an attempt still under way is reported as a failed connect; the end of a live session is
  // not a connect outcome.
  if (wasConnecting) m_Parts.repeater.ConnectOutcome(false);
}

void ConnectionLifecycle::Disconnect() {
  m_ConnectionLost = false;  // what connects next is a new connection
  // With LinkUp false, EndOfConnection says bye to a live session and wants no reconnect.
  m_Parts.link.Flags().SetLinkUp(false);
  m_Parts.link.Flags().SetReconnectWanted(false);
  m_Parts.state.Set(&GatewayStatus::nextAttemptWallMs, int64_t{0}, kAspectLink);  // no try is due any more
  EndOfConnection();
}

void ConnectionLifecycle::OnServerText(const std::string& text) {
  m_Parts.repeater.Failed();
  m_Parts.state.Log("the server ends the session; its text follows");
  // The session is closed and the controls' reconnect is cleared before the operator reads the
  // server's text.
  Disconnect();
  m_Parts.controls.ClearReconnect();
  m_Parts.dialog.Tell(text, MessageIcon::Information);
}

void ConnectionLifecycle::Rejoin(bool roomChanged) {
  // The join is sent again with the current settings whether the room changed or not, which is how
  // a new comment reaches the server.
  m_Parts.link.Join(CurrentJoin());
  m_Parts.state.Set(&GatewayStatus::room, m_Parts.settings.room, kAspectLink);
  if (!roomChanged) return;
  // Only on a room change does the transmit path go back to input and unkey.
  m_Parts.transmit.ReturnToInput();
  m_Parts.transmit.Unkey();
  m_Parts.repeater.Activity();
  m_Parts.state.Log("joining room " + m_Parts.settings.room);
}

void ConnectionLifecycle::SendComment() {
  if (!IsOnline() || !FieldsPass()) return;
  // The room counts as changed when the settings' room differs from the one the link joined.
  Rejoin(m_Parts.settings.room != m_Parts.link.JoinedRoom());
}

void ConnectionLifecycle::SelectRoom(const std::string& room) {
  // The room goes into the controls even offline; it is joined only when online and once the
  // fields pass.
  m_Parts.controls.SetRoom(room);
  if (!IsOnline() || !FieldsPass()) return;
  Rejoin(true);
}

Status ConnectionLifecycle::ChangeTo(const std::string& server, const std::string& room, int port) {
  ControlValues target = m_Parts.controls.Values();
  target.host = server;
  target.port = std::to_string(port);
  target.room = room;
  // Refused before anything is dropped: a change that could not connect
  // would leave a working gateway offline.
  if (const ControlCheck check = m_Parts.controls.Check(target); !check.ok) {
    m_Parts.state.Log("change refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  // "The same server" is where the live session is, whatever a face typed
  // into the controls meanwhile; they show where the gateway is afterwards.
  if (IsOnline() && m_Parts.link.Serves(server, port)) {
    const bool sameRoom = room == m_Parts.link.JoinedRoom();
    m_Parts.controls.SetServer(server, port, room);
    if (sameRoom) return Status::Done();
    // The talker is forgotten before SendComment, which checks the fields again and rejoins the
    // new room.
    m_Parts.link.ForgetTalker();
    SendComment();
    return Status::Done();
  }
  // Any live, pending or half-open session ends before the controls point elsewhere; Connect then
  // goes through all of StartConnect's checks.
  if (m_Parts.link.Flags().Connected() || m_Parts.link.Flags().Connecting() || m_Parts.link.HasSession()) Disconnect();
  m_Parts.controls.SetServer(server, port, room);
  return Connect();
}

Status ConnectionLifecycle::HandOff() {
  const std::string path = HandOffFilePath(m_Parts.store.Path());
  const HandOffFile file = TakeHandOffFile(path);
  // Three cases refuse: no file, a refusal (the file is left as it is), or too few lines (the file
  // is deleted). Only then does ChangeTo run, and it may still refuse the target.
  if (!file.found) {
    m_Parts.state.Log("hand-off: no file " + path);
    return Status::Failed("There is no hand-off file " + path + ".");
  }
  if (!file.refusal.empty()) {
    m_Parts.state.Log("hand-off: " + path + " " + file.refusal + "; left as it is, nothing changed", Severity::Warning);
    return Status::Failed("The hand-off file " + path + " " + file.refusal + ".");
  }
  // A failed delete is only logged; the hand-off goes on.
  if (!file.removal) m_Parts.state.Log("hand-off: cannot delete " + path + ": " + file.removal.Reason());
  if (!file.target) {
    m_Parts.state.Log("hand-off: " + path + " holds " + std::to_string(file.lines) +
                " of its three lines (server, room, port); deleted, nothing changed");
    return Status::Failed("The hand-off file " + path + " holds " + std::to_string(file.lines) +
                          " of its three lines (server, room, port).");
  }
  const HandOffTarget& target = *file.target;
  m_Parts.state.Log("hand-off: to server " + target.server + ":" + std::to_string(target.port) + ", room " +
                    target.room);
  return ChangeTo(target.server, target.room, target.port);
}

}  // namespace olvek
