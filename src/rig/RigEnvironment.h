// What the rig gets from whoever builds it (the gateway, olvek-tool, a
// test), and what each of its parts is made from.
#pragma once

#include <functional>
#include <string>

#include "core/AudioTap.h"
#include "core/Clock.h"
#include "core/SettingsSection.h"
#include "rig/SerialLines.h"

namespace olvek {

class RigDevices;

struct RigEvents {
  std::function<void(bool open)> squelch;
  // The operator's message ("Cannot Open Comm Port"), and what the system said.
  std::function<void(const std::string& message, const std::string& detail)> portError;
  // Also where a keying write failed, with the device and the reason.
  std::function<void(const std::string& line)> log;
  // A device of the rig went away (`kind` as "keying port"), and came back
  // once reopened.
  std::function<void(const std::string& kind, const std::string& device, const std::string& reason)> deviceLost;
  std::function<void(const std::string& kind)> deviceBack;
  // What the last keying write failed with ("cannot key /dev/ttyUSB0
  // (Input/output error)"); empty once keying holds again.
  std::function<void(const std::string& fault)> keyingFault;
};

struct RigEnvironment {
  RigEvents events;  // on the main thread
  const Clock* clock = &SteadyClock::Instance();
  PortOpener openPort = OpenSerialPort;
  // The ALSA PCM of the sound card in use: a CM108-family card's HID node
  // is found from it.
  std::string alsaPcm;
  // After unkeying, the Harkel board reads no level for this long (SQUE).
  int squelchSettlingMs = 1000;
  // The receiver's audio as captured, for a squelch that decodes it (a
  // tone); none where nothing captures.
  AudioTap* receiverAudio = nullptr;
};

// What a keyer or a squelch source is made from: its keys, the environment
// (whose events may be used from any thread) and the devices it may share
// with the other part of the rig.
struct RigContext {
  const SettingsSection& settings;
  const RigEnvironment& environment;
  RigDevices& devices;
};

}  // namespace olvek
