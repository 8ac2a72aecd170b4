// The life of the gateway's connection to a server, around the ServerLink
// that carries it: the operator's connect and the watchdog's (the
// reachability check first where the internet is dialled up, the question
// whether to retry, what the log says of attempts that keep failing), the
// end of a connection and the operator's disconnect, the server's text,
// rejoining and room changes, ChangeTo, presets and the hand-off file.
// Every call runs on the main thread.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Clock.h"
#include "core/Result.h"
#include "gateway/OperatorControls.h"
#include "gateway/OperatorDialog.h"
#include "gateway/ReconnectWatchdog.h"
#include "gateway/RepeaterControl.h"
#include "gateway/RetryReport.h"
#include "gateway/ServerLink.h"
#include "gateway/SettingsStore.h"
#include "gateway/ShutdownSequence.h"
#include "gateway/TransmitPath.h"
#include "platform/ReachabilityCheck.h"

namespace olvek {

class ConnectionLifecycle {
 public:
  struct Parts {
    ServerLink& link;
    TransmitPath& transmit;
    RepeaterControl& repeater;
    OperatorControls& controls;
    OperatorDialog& dialog;
    GatewayState& state;
    const MainSettings& settings;
    const SettingsStore& store;
    const ShutdownSequence& shutdown;
    const Clock& clock;
    // The unattended test mode: a failed connect asks nothing.
    std::function<bool()> quietMode;
  };
  struct Options {
    // Asks whether the internet is reachable; none: no check is ever made.
    std::unique_ptr<ReachabilityCheck> reachability;
    int watchdogPeriodMs = 5000;
    int serverQuietLimitMs = 60000;
    uint32_t volumeSerial = 0;
  };

  ConnectionLifecycle(Parts parts, Options options);

  // The watchdog's passes, and a first one as soon as the loop runs: a
  // gateway that a service manager restarts should not sit out a period.
  void StartWatchdog(bool connectSoon);
  void StopWatchdog() { m_Watchdog.Stop(); }
  void WatchdogTick() { m_Watchdog.Tick(); }

  Status Connect() { return StartConnect(/*automatic=*/false); }
  void Disconnect();
  Status ChangeTo(const std::string& server, const std::string& room, int port);
  Status HandOff();
  Status UsePreset(size_t index);
  void SendComment();
  void SelectRoom(const std::string& room);
  // Tells the operator which field stops Send or Apply; false when one does.
  bool FieldsPass() { return Passed(m_Parts.controls.CheckFields()); }

  // What the ServerLink reports.
  void OnConnected();
  void OnConnectFailed(const std::string& reason);
  void EndOfConnection();
  void OnServerText(const std::string& text);

 private:
  bool IsOnline() const { return m_Parts.link.Flags().IsOnline(); }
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
  void Rejoin(bool roomChanged);

  Parts m_Parts;
  int m_WatchdogPeriodMs;
  int m_ServerQuietLimitMs;
  uint32_t m_VolumeSerial;  // the HD value of the second version message
  bool m_Disconnecting = false;   // the end of a connection is running
  bool m_ConnectionLost = false;  // the last connection was lost, not ended: the next is a reconnect
  std::unique_ptr<ReachabilityCheck> m_Reachability;
  bool m_CheckingBeforeConnect = false;  // a connect waits for the reachability check
  bool m_AutomaticAttempt = false;       // the watchdog started the attempt under way
  int m_Attempt = 0;                     // counts attempts, so a late answer finds its own
  RetryReport m_RefusedReport;  // the settings a connect would refuse
  RetryReport m_FailedReport;   // the watchdog's attempts that fail

  // Declared last: destroyed first, so queued work never outlives the rest.
  QObject m_Context;
  ReconnectWatchdog m_Watchdog;
};

}  // namespace olvek
