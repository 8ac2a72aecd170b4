// The rig keying dialog's side of the state: the keying methods and squelch
// sources with the keys each reads, as the rig registry describes them, the
// values section TX_CTRL holds for those keys, and the serial ports and
// sound devices the machine has. A face shows these and sends them back
// with the SetRigSetup command; it needs no header of the rig's.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace olvek {

// One key of TX_CTRL as a part of the rig reads it.
struct RigKeyField {
  bool operator==(const RigKeyField&) const = default;

  std::string key;
  bool number = false;
  std::string fallback;  // the default, as the file would hold it
  std::string label;
};

// A keying method (the value of TYPE) or a squelch source (SQLLINE).
struct RigChoice {
  bool operator==(const RigChoice&) const = default;

  int value = 0;
  std::string name;
  std::vector<RigKeyField> keys;
};

// A sound device ALSA reports: the PCM name to use, and how people know it.
struct SoundDeviceChoice {
  bool operator==(const SoundDeviceChoice&) const = default;

  std::string pcm;
  std::string description;
};

// The classic sound card choices, SNCRD 1 to 6.
inline constexpr int kSoundCardChoices = 6;

struct RigSetup {
  bool operator==(const RigSetup&) const = default;

  RigKeyField methodKey;   // TYPE
  RigKeyField squelchKey;  // SQLLINE
  std::vector<RigChoice> methods;
  std::vector<RigChoice> squelchSources;
  std::vector<RigKeyField> portDevices;  // the devices of COM1 to COM9
  std::vector<RigKeyField> otherKeys;    // read by every method (REV)
  // What the file holds for each of those keys; a key it lacks is absent.
  std::map<std::string, std::string> values;
  // Found when the dialog opens.
  std::vector<std::string> serialPorts;
  std::vector<SoundDeviceChoice> soundCards;  // SNCRD 1 to 6: what each opens, the card's name
  std::vector<SoundDeviceChoice> soundDevices;  // the PCMs
};

}  // namespace olvek
