// What the operator's controls hold and the settings they edit: the values
// a face typed in, taken into the settings with the checks before they are
// used, and both published in the gateway state.
#pragma once

#include <string>

#include "gateway/ControlValues.h"
#include "gateway/GatewayState.h"
#include "gateway/Settings.h"

namespace olvek {

class OperatorControls {
 public:
  OperatorControls(MainSettings& settings, GatewayState& state) : m_Settings(settings), m_State(state) {}

  const ControlValues& Values() const { return m_State.Status().controls; }
  // The controls as the settings are, as at the start.
  void ShowSettings();
  void Set(const ControlValues& controls) { m_State.Set(&GatewayStatus::controls, controls, kAspectControls); }
  void SetRoom(const std::string& room);
  void SetServer(const std::string& host, int port, const std::string& room);
  // The server ended the session with a text: no reconnecting after it.
  void ClearReconnect();
  // An emptied DTMF code box shows the code that applies.
  void FillEmptyCodes();
  // The settings changed by other means: shown again.
  void SettingsChanged() { Publish(Values()); }

  // Takes the controls into the settings, in order, up to the first that
  // fails the checks.
  ControlCheck Take();
  // The same with a connect's checks.
  ControlCheck TakeForConnect();
  // What a connect with these controls would meet; nothing changes.
  ControlCheck Check(const ControlValues& controls) const { return CheckConnect(controls, m_Settings); }
  // Where a refused value comes from, for the log: the settings file, or
  // whoever gave it (the command line, automation).
  std::string Origin(const ControlCheck& check, const std::string& settingsPath) const;
  // Copies the preset into the controls and the settings; false when there
  // is no such preset.
  bool ChoosePreset(size_t index);

 private:
  void Publish(const ControlValues& controls);
  ControlCheck TakeWith(ControlCheck (*take)(ControlValues&, MainSettings&));

  MainSettings& m_Settings;
  GatewayState& m_State;
};

}  // namespace olvek
