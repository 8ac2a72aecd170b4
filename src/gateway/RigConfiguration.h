// The rig as section TX_CTRL makes it: built at the start, closed while the
// rig keying dialog is open and built again after it, and the keys of
// TX_CTRL that commands set (the dialog's, the Harkel board's squelch
// level), kept until the saver writes them. It publishes the rig's
// settings and what the window's controls mean with this rig. Every call
// runs on the main thread.
#pragma once

#include <functional>
#include <memory>

#include "core/BackgroundWorker.h"
#include "core/Clock.h"
#include "gateway/GatewayState.h"
#include "gateway/OperatorDialog.h"
#include "gateway/RepeaterControl.h"
#include "gateway/Settings.h"
#include "gateway/SettingsSaver.h"
#include "gateway/SettingsStore.h"
#include "gateway/TransmitPath.h"
#include "rig/Rig.h"

namespace olvek {

// Makes the keying and squelch hardware: the rig reads its own keys of
// section TX_CTRL. The environment carries the gateway's events, clock and
// squelch settling time; the factory adds the hardware's side.
using RigFactory = std::function<std::unique_ptr<Rig>(const SettingsSection& txCtrl, RigEnvironment environment)>;

class RigConfiguration {
 public:
  struct Parts {
    SettingsStore& store;
    RigSettings& settings;
    const MainSettings& main;  // the squelch settling time
    TransmitPath& transmit;
    RepeaterControl& repeater;
    OperatorDialog& dialog;
    GatewayState& state;
    SettingsSaver& saver;
    const Clock& clock;
    // The settings changed: the transmit path is to follow them.
    std::function<void()> apply;
  };
  RigConfiguration(Parts parts, RigFactory factory) : m_Parts(std::move(parts)), m_Factory(std::move(factory)) {}

  // The rig that TX_CTRL describes, handed to the transmit path.
  void Configure();
  // The rig let go while the dialog is open; the dialog shows the file as
  // it is now, and the devices there are now.
  void Close();
  // What was changed is written first: the rig reads its keys from the file.
  void Reconfigure();
  // The dialog's keys; the time-out and the sound card count at once.
  void SetSetup(const SettingValues& values);
  void SetHarkelSquelchLevel(int level);
  // The rig's settings and keys of TX_CTRL as they now stand, shown.
  void Publish();
  // The keys of TX_CTRL beyond those of RigSettings that commands set.
  const SettingValues& Keys() const { return m_Keys; }

 private:
  RigEvents Events();

  Parts m_Parts;
  RigFactory m_Factory;
  SettingValues m_Keys;
  BackgroundWorker m_DeviceSearch;  // the machine's devices, for the rig dialog
};

}  // namespace olvek
