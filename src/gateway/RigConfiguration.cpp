/*
 * Builds the rig from section TX_CTRL for the transmit path and routes the rig's events into the
 * gateway's state, dialog and repeater control. Close drops the rig and fills the dialog's side of
 * the state from the file and, in the background, from the machine's devices. Reconfigure saves,
 * reloads and rebuilds. Keys that commands set are held in m_Keys and laid over the file's values
 * whenever they are published.
 */
#include "gateway/RigConfiguration.h"

#include "gateway/RigDescription.h"
#include "platform/AlsaSoundDevice.h"
#include "rig/RigRegistry.h"

namespace olvek {

// Each handler captures this. A port error marks the repeater failed and logs the detail, while
// the dialog shows only the message.
RigEvents RigConfiguration::Events() {
  RigEvents events;
  events.squelch = [this](bool open) { m_Parts.transmit.SquelchSeen(open); };
  events.portError = [this](const std::string& message, const std::string& detail) {
    m_Parts.repeater.Failed();
    m_Parts.state.Log("rig keying: " + message + " (" + detail + ")", Severity::Error);
    m_Parts.dialog.Show(message, MessageIcon::Error);
  };
  events.log = [this](const std::string& line) { m_Parts.state.Log(line); };
  events.deviceLost = [this](const std::string& kind, const std::string& device, const std::string& reason) {
    m_Parts.transmit.Devices().Lost(kind, device, reason);
  };
  events.deviceBack = [this](const std::string& kind) { m_Parts.transmit.Devices().Back(kind); };
  // A keying write that failed: the faces show the fault, not a keyed transmitter.
  events.keyingFault = [this](const std::string& fault) {
    m_Parts.state.Set(&GatewayStatus::keyingFault, fault, kAspectRadio);
  };
  return events;
}

void RigConfiguration::Configure() {
  RigEnvironment environment;
  environment.events = Events();
  environment.clock = &m_Parts.clock;
  environment.squelchSettlingMs = m_Parts.main.squelchSettlingMs;
  environment.receiverAudio = &m_Parts.transmit.ReceiverAudio();
  // A CM108's HID node is found by the sound card it belongs to.
  environment.alsaPcm = AlsaPcmNameForSetting(m_Parts.settings.soundCard, m_Parts.settings.soundDevice);
  // Shared so that the builder handed to SetRig, which runs later, keeps the section alive after
  // Configure returns.
  const auto section = std::make_shared<StoredSection>(m_Parts.store.Section("TX_CTRL"));
  // Built once the rig before it has let go of its devices.
  m_Parts.transmit.SetRig([this, section, environment = std::move(environment)] {
    auto rig = m_Factory(*section, environment);
    for (const auto& note : section->TakeNotes()) m_Parts.state.Log(note, Severity::Warning);
    return rig;
  });
  const StoredSection& txCtrl = *section;
  // What the window's input slider sets follows the method chosen, even
  // where its hardware could not be had.
  const RigPanel panel = RigRegistry::PanelFor(txCtrl);
  m_Parts.state.Update(kAspectRadio, [&](GatewayStatus& status) {
    status.harkelSquelch = panel.harkelSquelch;
    status.harkelSquelchLevel = panel.harkelSquelchLevel;
    status.toneSquelch = panel.toneSquelch;
  });
  // The factory's notes are logged inside the builder when the rig is built; these notes come from
  // reading the panel now.
  for (const auto& note : txCtrl.TakeNotes()) m_Parts.state.Log(note, Severity::Warning);
}

void RigConfiguration::Close() {
  // Dropping the rig first lets go of its devices before the dialog lists them.
  m_Parts.transmit.SetRig(nullptr);
  m_Parts.state.Update(kAspectControls, [&](GatewayStatus& status) {
    ReadRigValues(status.rigSetup, m_Parts.store.Section("TX_CTRL"));
    // Keys set by commands and not yet saved override what the file holds for the same key.
    for (const auto& [key, value] : m_Keys) status.rigSetup.values[key] = value;
  });
  // Listing them reads udev and ALSA, which can take a while.
  auto found = std::make_shared<RigSetup>();
  m_DeviceSearch.Run([found] { FindRigDevices(*found); },
                     [this, found] {
                       m_Parts.state.Update(kAspectControls, [&](GatewayStatus& status) {
                         status.rigSetup.serialPorts = std::move(found->serialPorts);
                         status.rigSetup.soundCards = std::move(found->soundCards);
                         status.rigSetup.soundDevices = std::move(found->soundDevices);
                       });
                     });
}

void RigConfiguration::Reconfigure() {
  // Runs only after the saver has written pending keys, since the rebuilt rig reads them back from
  // the file.
  m_Parts.saver.Flush([this] {
    // The time-out and the sound card are TX_CTRL keys too.
    for (const auto& note : m_Parts.store.LoadRigSettings(m_Parts.settings)) m_Parts.state.Log(note, Severity::Warning);
    m_Parts.apply();
    Publish();
    Configure();
  });
}

void RigConfiguration::SetSetup(const SettingValues& values) {
  RigSettings& rig = m_Parts.settings;
  for (const auto& [key, value] : values) {
    SetSettingValue(m_Keys, key, value);
    int number = 0;
    // A numeric key is taken only when its value reads as a number. TxTimeout set to "abc" stays
    // in m_Keys but leaves txTimeoutS as it was. SoundDevice is taken as text, even when empty.
    const bool isNumber = ReadSettingNumber(value, number) == NumberReading::Number;
    if (key == "TxTimeout" && isNumber) rig.txTimeoutS = number;
    if (key == "TxRestart" && isNumber) rig.txRestartS = number;
    if (key == "SNCRD" && isNumber) rig.soundCard = number;
    if (key == "SoundDevice") rig.soundDevice = value;
  }
  m_Parts.apply();
  Publish();
}

void RigConfiguration::SetHarkelSquelchLevel(int level) {
  // The registry maps the requested level to the level used and the key it is stored under. That
  // mapped level, not the one asked for, goes to everything below.
  const HarkelLevelSetting setting = RigRegistry::HarkelLevel(level);
  m_Parts.transmit.SetSquelchLevel(setting.level);
  m_Parts.state.Set(&GatewayStatus::harkelSquelchLevel, setting.level, kAspectRadio);
  SetSettingValue(m_Keys, setting.key, std::to_string(setting.level));
  Publish();
}

void RigConfiguration::Publish() {
  m_Parts.state.Update(kAspectControls, [&](GatewayStatus& status) {
    status.rigSettings = m_Parts.settings;
    for (const auto& [key, value] : m_Keys) status.rigSetup.values[key] = value;
  });
}

}  // namespace olvek
