// Everything a face of the gateway shows (the log, the window, the D-Bus
// interface, the web page), as one value with one change notice. Only the
// controller and its parts change it, on the main thread. A face reads it,
// sends commands (GatewayCommands) and never works out a rule of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MainThread.h"
#include "core/Registrations.h"
#include "core/Severity.h"
#include "gateway/ControlValues.h"
#include "gateway/RigSetup.h"
#include "gateway/Settings.h"
#include "gateway/StationList.h"
#include "gateway/WindowMemory.h"
#include "protocol/RestrictedUserInfo.h"

namespace olvek {

enum class LinkState { Offline, Connecting, Online };

// How the faces name the link: "offline", "connecting" or "online".
inline const char* LinkStateName(LinkState link) {
  switch (link) {
    case LinkState::Connecting: return "connecting";
    case LinkState::Online: return "online";
    default: return "offline";
  }
}

inline constexpr int kNoToneLevel = -200;

struct Lamp {
  bool operator==(const Lamp&) const = default;
  int red = 255;  // red until the rig says otherwise
  int green = 0;
  int blue = 0;
};

// A device the gateway uses that has gone away; it is being reopened.
struct LostDevice {
  bool operator==(const LostDevice&) const = default;
  std::string kind;    // "sound device", "keying port", "rig control link", ...
  std::string device;  // what it was opened as
  std::string reason;  // what the system said when it went
};

// How the log and every face word a lost device.
inline std::string LostDeviceText(const LostDevice& lost) {
  return lost.kind + " lost: " + lost.device + ": " + lost.reason;
}

// The kinds of device whose losses are counted.
enum class DeviceKind { Sound, Keying, Cat, Hid, Gpio };
inline constexpr size_t kDeviceKinds = 5;

// How the faces name a kind: "sound", "keying", "cat", "hid" or "gpio".
inline const char* DeviceKindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::Keying: return "keying";
    case DeviceKind::Cat: return "cat";
    case DeviceKind::Hid: return "hid";
    case DeviceKind::Gpio: return "gpio";
    default: return "sound";
  }
}

// What the gateway has counted since it started; each only grows. Times
// are whole milliseconds, so that months of adding lose nothing.
struct Counters {
  bool operator==(const Counters&) const = default;
  uint64_t transmitMs = 0;      // the transmitter keyed
  uint64_t sentToRoomMs = 0;    // the receiver's audio sent to the room
  uint64_t roomPacketsIn = 0;   // sound packets from the room
  uint64_t roomPacketsOut = 0;  // sound packets to the room
  uint64_t reconnects = 0;      // connections made again after one was lost
  std::array<uint64_t, kDeviceKinds> deviceLosses{};  // by DeviceKind
};

struct LogLine {
  uint64_t number = 0;  // counts from 1 over the whole run
  int64_t wallMs = 0;   // when it was logged, in ms since the epoch: each face shows it in its own way
  std::string text;
  Severity severity = Severity::Information;
};

struct GatewayStatus {
  // The connection.
  LinkState link = LinkState::Offline;
  std::string server;
  int port = 0;
  std::string room;
  int serverVersion = 0;
  std::string caption = "Vyra - Gateway for Tovra Radio ";
  std::string statusText;  // shown in place of the stations ("Unable to connect to the Server")

  // The room.
  std::vector<Station> stations;
  std::string talker;
  int talkerIndex = -1;
  bool gatewayTalks = false;  // the gateway itself holds the room
  std::vector<std::string> activeRooms;
  std::vector<std::string> statistics;  // the server's lines about its stations, for an administrator
  std::vector<RestrictedUserInfo> restrictions;  // in the server's order

  // The radio.
  bool keyed = false;
  bool squelchOpen = false;
  bool squelchOpenTooLong = false;  // open past SquelchTimeout: nothing goes to the room until it closes
  bool sending = false;  // what the receiver hears goes to the room (push-to-talk or squelch)
  bool pushToTalkAvailable = false;
  bool transmitterDisabled = false;
  int inputLevel = 0;
  int outputLevel = 0;
  std::array<int, 8> dtmfLevels{};  // 697, 770, 852, 941, 1209, 1336, 1477 and 1633 Hz
  bool squelchLine = false;         // a squelch line, not the audio level, opens the gate: VOX reads "Mute"
  bool harkelSquelch = false;       // the Harkel board keys: the input slider sets its squelch level
  int harkelSquelchLevel = 6;
  // The audio conditioning of each path and the squelch tone, as set.
  AudioConditioning conditioning;
  bool toneSquelch = false;  // SQLLINE 6: a tone in the receiver's audio opens the squelch
  // The squelch tone's level as the decoder measures it, in whole dBFS;
  // kNoToneLevel without a tone squelch or while nothing near the tone is heard.
  int toneLevelDbfs = kNoToneLevel;
  Lamp lamp;
  std::string deviceStatus;  // the last sound or rig device error, empty while all is well
  std::vector<LostDevice> lostDevices;  // gone and being reopened, in the order they went

  // The repeater.
  std::string dtmfDigits;
  bool voxBoxShown = true;  // how the VOX ("Mute") box looks while DTMF digits arrive
  int nextIdleTick = 0;     // while online: the next idle tick and the seconds until it
  int idleSeconds = 0;
  // When that tick is due, in ms since the epoch, so that a face counts the
  // seconds down between changes; 0 while the idle ticks pause.
  int64_t idleTickDueWallMs = 0;

  // What the operator's controls hold, and the settings they edit.
  ControlValues controls;
  MainSettings settings;

  // The operator's settings beyond the main ones, each changed by a
  // command and saved as it changes: the fields that failed their checks
  // (nothing of theirs is applied), the gateway's own keys of TX_CTRL, and
  // the rig and sound setup the rig keying dialog shows.
  std::vector<FieldError> fieldErrors;
  RigSettings rigSettings;
  RigSetup rigSetup;
  // What the window keeps for its next start; saved with the settings.
  WindowMemory windowMemory;

  // The newest lines of the log, oldest first.
  std::deque<LogLine> log;

  Counters counters;

  // Read by the published fields (PublishedFields), beside the rest:
  // what the last keying write failed with, empty while keying holds (the
  // transmitter is then not shown as keyed, whatever the gateway wants);
  // and while a reconnect is wanted, when the watchdog next tries, in ms
  // since the epoch (0: no try is due).
  std::string keyingFault;
  int64_t nextAttemptWallMs = 0;
};

// What a change touched, so that an observer looks only at what it shows.
enum StatusAspect : unsigned {
  kAspectLink = 1u << 0,
  kAspectRoom = 1u << 1,
  kAspectRadio = 1u << 2,
  kAspectLevels = 1u << 3,
  kAspectRepeater = 1u << 4,
  kAspectControls = 1u << 5,
  kAspectLog = 1u << 6,
  kAspectAdmin = 1u << 7,  // the restrictions list
};

class GatewayState {
 public:
  static constexpr size_t kLogLines = 500;
  using Observer = std::function<void(const GatewayStatus& status, unsigned aspects)>;

  // An observer stays registered while its Observation lives; either side
  // may go first.
  using Observation = Registrations<Observer>::Handle;

  GatewayState() = default;
  GatewayState(const GatewayState&) = delete;
  GatewayState& operator=(const GatewayState&) = delete;

  const GatewayStatus& Status() const { return m_Status; }

  // Called after every change with the aspects it touched, for as long as
  // the returned Observation lives. A face observes a const state: it reads
  // and is told, and changes nothing.
  [[nodiscard]] Observation Observe(Observer observer) const;

  // Changes the status through `change` and tells the observers.
  template <typename Change>
  void Update(unsigned aspects, Change&& change) {
    change(m_Status);
    Notify(aspects);
  }
  // Sets one field, telling the observers only when it really changed.
  template <typename T, typename V>
  void Set(T GatewayStatus::*field, V&& value, unsigned aspect) {
    if (m_Status.*field == value) return;
    m_Status.*field = std::forward<V>(value);
    Notify(aspect);
  }
  // Counts in place, with no notice of its own, so that counting a sound
  // packet costs next to nothing: a face that reads the state when asked
  // sees the count at once, an observer with the next change.
  template <typename Counting>
  void Count(Counting&& count) {
    OLVEK_ASSERT_MAIN_THREAD();
    count(m_Status.counters);
  }
  // A line for the log: what the gateway does, and how much it matters.
  void Log(const std::string& text, Severity severity = Severity::Information);

 private:
  void Notify(unsigned aspects);

  GatewayStatus m_Status;
  mutable Registrations<Observer> m_Observers;  // observing is no change of the state
  uint64_t m_LogLines = 0;
};

}  // namespace olvek
