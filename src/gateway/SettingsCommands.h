// The commands that change the operator's settings: the controls a face
// edits, the server fields automation writes, the levels and switches of
// the window, the editors' lists, the transmitter-disabled switch and what
// the window and the administration dialog keep between runs. Each applies
// at once and is published; the saver then writes what changed. Every call
// runs on the main thread.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"
#include "gateway/OperatorControls.h"
#include "gateway/OperatorDialog.h"
#include "gateway/RepeaterControl.h"
#include "gateway/RigConfiguration.h"
#include "gateway/Settings.h"
#include "gateway/SettingsSaver.h"
#include "gateway/TransmitPath.h"

namespace olvek {

class SettingsCommands {
 public:
  struct Parts {
    MainSettings& main;
    RigSettings& rig;
    SettingsSaver& saver;
    OperatorControls& controls;
    TransmitPath& transmit;
    RepeaterControl& repeater;
    RigConfiguration& rigConfiguration;
    OperatorDialog& dialog;
    GatewayState& state;
    // The settings changed: the transmit path is to follow them.
    std::function<void()> apply;
  };
  explicit SettingsCommands(Parts parts) : m_Parts(std::move(parts)) {}

  void SetControls(const ControlValues& controls);
  Status SetServerFields(const ServerFields& fields);
  void SetVoxEnabled(bool enabled);
  void SetVoxLevel(int level);
  void SetSilenceLevel(int level);
  void SetDtmfGain(size_t tone, int gain);
  void SetLineIn(bool on);
  void SetAlwaysOnTop(bool on);
  void SetPresets(const std::vector<PresetServer>& presets);
  void SetAnnouncements(const AnnouncementSettings& announcements);
  void SetAutoReturn(bool on);
  void SetTransmitterDisabled(bool disabled);
  // What the window and the administration dialog keep between runs.
  void SaveWindowPlace(const WindowPlace& place);
  void SetRestrictedBy(const std::string& name);
  void SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths);

 private:
  void LevelsChanged();

  Parts m_Parts;
};

}  // namespace olvek
