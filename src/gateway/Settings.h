// Every lasting setting of the gateway, with its default.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "audio/Conditioning.h"

namespace olvek {

// Keys and their values as written, for a section of the file.
using SettingValues = std::vector<std::pair<std::string, std::string>>;
// Sets the key's value, where it is or at the end.
void SetSettingValue(SettingValues& values, const std::string& key, const std::string& value);

// Default servers of the public network (README).
inline constexpr const char* kDefaultPublicServer = "europe.vyra-network.org";
inline constexpr const char* kSecondPublicServer = "pmr.vyra-network.org";
inline constexpr int kDefaultPort = 10024;
// Where the reachability check asks: an address that desktops use for their
// own connectivity checks, so it is meant to be asked often, and plain HTTP,
// so the check needs no certificates.
inline constexpr const char* kDefaultInternetTestUrl = "http://connectivity-check.ubuntu.com/";

struct PresetServer {
  bool operator==(const PresetServer&) const = default;

  std::string password;
  int32_t port = -1;
  std::string room;
  std::string server;
  std::string name;
};

// A timed announcement or one of the fixed slots: a wave file or a Morse text.
struct Announcement {
  bool operator==(const Announcement&) const = default;

  std::string file;
  int32_t tick = 0;
  bool morse = false;
};

// The fixed slots, in their order; their keys are <prefix>Wmf and <prefix>Morse.
inline constexpr std::array<const char*, 15> kFixedSlotKeys = {
    "Help", "Disc", "Disable", "Psr1", "Psr2", "Psr3", "Psr4", "Psr5",
    "Psr6", "Psr7", "Psr8", "Psr9", "Psr0", "Connect", "Error"};

// Section OLVEK_CLIENT.
struct MainSettings {
  bool operator==(const MainSettings&) const = default;

  std::string host = kDefaultPublicServer;
  std::string callsign;
  std::string comment = "NewUser";
  std::string room = "NEW-LOGON";
  std::string serverPassword;
  std::string idText = "ID4YOU";
  std::string courtesyText = "e";
  std::string adminPassword;
  int port = kDefaultPort;
  int morseWpm = 18;
  int morseFrequency = 650;
  int morseVolume = 5000;
  int courtesyTones = 1;
  int autoLevel = 1;
  int forceId = 1;
  int idIfIdle = 1;
  int squelchSettlingMs = 1000;
  int reconnect = 0;
  int dtmfCommands = 0;
  int dialUp = 0;
  int silenceLevel = 1280;
  bool voxEnabled = true;  // VOVB: set only when the stored value is exactly 1
  int voxLevel = 1280;
  int alwaysOnTop = 0;
  int lineIn = 0;
  std::array<int, 8> dtmfGains = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};
  std::vector<PresetServer> presets;
  int idleMessageTick = 60;
  std::vector<Announcement> announcements;
  std::array<Announcement, 15> fixedSlots;
  std::string connectCode;
  std::string disconnectCode;
  int autoReturn = 0;  // AutoReturn: return to the first preset when idle, from the start
  std::string internetTestUrl = kDefaultInternetTestUrl;  // asked before a dial-up connect

  // What the window shows for an empty DTMF code.
  std::string ConnectCodeShown() const { return connectCode.empty() ? "12" : connectCode; }
  std::string DisconnectCodeShown() const { return disconnectCode.empty() ? "21" : disconnectCode; }
};

// The audio conditioning of each path, and the tone the tone squelch
// (SQLLINE 6) decodes; all off by default.
struct AudioConditioning {
  bool operator==(const AudioConditioning&) const = default;

  RxConditioningSettings receive;
  TxConditioningSettings transmit;
  double toneSquelchHz = 0;  // 0: none
};

// Section TX_CTRL as far as the gateway reads it itself: the transmit and
// squelch time-outs, the transmitter-disabled switch, the sound card and
// the audio conditioning. Its other keys say how the rig keys and senses;
// the rig's parts read those themselves (rig/RigRegistry.h).
struct RigSettings {
  bool operator==(const RigSettings&) const = default;

  int txTimeoutS = 400;
  int txRestartS = 0;  // 0: no time-out
  int squelchTimeoutS = 180;  // 0: none
  // Kept across restarts, so that a watchdog restart does not key a
  // transmitter that an operator disabled.
  bool transmitterDisabled = false;
  int soundCard = 1;
  // Names the ALSA PCM for both directions when not empty (USB cards are
  // best named by card name, since card numbers change between boots).
  std::string soundDevice;
  AudioConditioning conditioning;
};

// The window's size and place on the desktop, kept for the next start;
// a width or height of 0 means none was kept.
struct WindowPlace {
  bool operator==(const WindowPlace&) const = default;

  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The three built-in presets.
std::vector<PresetServer> BuiltInPresets();
// Fixed slots are Morse by default.
MainSettings DefaultMainSettings();

}  // namespace olvek
