// Every lasting setting of the gateway, with its default.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace olvek {

// Default servers of the public network (README).
inline constexpr const char* kDefaultPublicServer = "europe.vyra-network.org";
inline constexpr const char* kSecondPublicServer = "pmr.vyra-network.org";
inline constexpr int kDefaultPort = 10024;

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

  // What the window shows for an empty DTMF code.
  std::string ConnectCodeShown() const { return connectCode.empty() ? "12" : connectCode; }
  std::string DisconnectCodeShown() const { return disconnectCode.empty() ? "21" : disconnectCode; }
};

// Section TX_CTRL.
struct RigSettings {
  bool operator==(const RigSettings&) const = default;

  int keyingMethod = 3;
  int keyingPort = 1;
  int ilinkPort = 1;
  int toneFrequency = 80;
  int toneLevel = 200;
  int keyingLine = 0;
  int keyingReversed = 1;
  int harkelPort = 1;
  int harkelDigitalSquelch = 1;
  int harkelDigitalSquelchActive = 1;
  int harkelSquelchLevel = 6;
  int squelchLine = 0;
  int squelchReversed = 0;
  int txTimeoutS = 400;
  int txRestartS = 0;
  int soundCard = 1;
  // Names the ALSA PCM for both directions when not empty (USB cards are
  // best named by card name, since card numbers change between boots).
  std::string soundDevice;
  // CAT keying (TYPE 7) and DCD squelch (SQLLINE 5) through Hamlib.
  int catModel = 2;  // CATMODEL: Hamlib model; 2 is rigctld over the network
  std::string catDevice = "127.0.0.1:4532";  // CATDEVICE: serial device, or host:port for model 2
  int catSpeed = 0;  // CATSPEED: 0 keeps the model's default
  // CM108-family USB sound card GPIO keying (TYPE 5) and squelch (SQLLINE 3).
  std::string hidDevice;  // HIDDEVICE: a hidraw node; empty finds the card
  int hidPttPin = 3;      // HIDPTTPIN
  int hidCosBit = 1;      // HIDCOSBIT
  int hidCosReversed = 0;  // HIDCOSREV
  // GPIO lines (TYPE 6, SQLLINE 4).
  std::string gpioChip = "gpiochip0";  // GPIOCHIP
  int gpioPtt = 17;                     // GPIOPTT
  int gpioPttReversed = 0;              // GPIOPTTREV: active low
  int gpioCos = 27;                     // GPIOCOS
  int gpioCosReversed = 0;              // GPIOCOSREV: active low
  // The device of serial port n (keys COM1 to COM9); empty: /dev/ttyS<n-1>.
  std::array<std::string, 9> portDevices;
};

// The device path of serial port `port` (1 to 9) as the settings name it.
std::string SerialDeviceFor(const RigSettings& rig, int port);

// The three built-in presets.
std::vector<PresetServer> BuiltInPresets();
// Fixed slots are Morse by default.
MainSettings DefaultMainSettings();

}  // namespace olvek
