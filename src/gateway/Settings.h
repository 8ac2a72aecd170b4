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
  virtual ~PresetServer() = default;
  bool operator==(const PresetServer&) const = default;

  std::string password;
  int32_t port = -1;
  std::string room;
  std::string server;
  std::string name;
};

// A timed announcement or one of the fixed slots: a wave file or a Morse text.
struct AnnounceMent {
  bool operator==(const AnnounceMent&) const = default;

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

  std::string HOST = kDefaultPublicServer;
  std::string CALL;
  std::string COMM = "NewUser";
  std::string ROOM = "NEW-LOGON";
  std::string PSWD;
  std::string ID = "ID4YOU";
  std::string R = "e";
  std::string PASS;
  int PORT = kDefaultPort;
  int WPM = 18;
  int FREQ = 650;
  int VOL = 5000;
  int COUR = 1;
  int ALC = 1;
  int FRID = 1;
  int IDLE = 1;
  int SQUE = 1000;
  int RECO = 0;
  int DTMFOL = 0;
  int DIAL = 0;
  int VOX = 1280;
  bool voxEnabled = true;  // VOVB: set only when the stored value is exactly 1
  int VOXL = 1280;
  int ONTOP = 0;
  int LINE = 0;
  std::array<int, 8> DTMF = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};
  std::vector<PresetServer> presets;
  int IdleMessageTick = 60;
  std::vector<AnnounceMent> announcements;
  std::array<AnnounceMent, 15> fixedSlots;
  std::string ConnectDTMF;
  std::string DisconnectDTMF;

  // What the window shows for an empty DTMF code.
  std::string ConnectCodeShown() const { return ConnectDTMF.empty() ? "12" : ConnectDTMF; }
  std::string DisconnectCodeShown() const { return DisconnectDTMF.empty() ? "21" : DisconnectDTMF; }
};

// Section TX_CTRL.
struct RigSettings {
  bool operator==(const RigSettings&) const = default;

  int TYPE = 3;
  int COMPORT = 1;
  int ILINK = 1;
  int FREQ = 80;
  int LEVEL = 200;
  int LINE = 0;
  int REV = 1;
  int HRKCOMPORT = 1;
  int HRKDIGSQL = 1;
  int HRKDIGSQLACT = 1;
  int HRKSQLLEVEL = 6;
  int SQLLINE = 0;
  int SQLREV = 0;
  int TxTimeout = 400;
  int TxRestart = 0;
  int SNCRD = 1;
  // Names the ALSA PCM for both directions when not empty (USB cards are
  // best named by card name, since card numbers change between boots).
  std::string SoundDevice;
};

// The three built-in presets.
std::vector<PresetServer> BuiltInPresets();
// Fixed slots are Morse by default.
MainSettings DefaultMainSettings();

}  // namespace olvek
