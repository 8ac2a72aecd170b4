// What the operator's controls hold and the settings they edit. A face's
// edit is applied at once, field by field: what passes its check is in the
// settings, and each field that fails is published with its error and
// changes nothing. Both are published in the gateway state.
#pragma once

#include <string>

#include "core/Result.h"
#include "gateway/ControlValues.h"
#include "gateway/GatewayState.h"
#include "gateway/NextTick.h"
#include "gateway/Settings.h"

namespace olvek {

class OperatorControls {
 public:
  OperatorControls(MainSettings& settings, GatewayState& state) : m_Settings(settings), m_State(state) {}

  const ControlValues& Values() const { return m_State.Status().controls; }
  // The controls as the settings are, as at the start.
  void ShowSettings();
  // What a face typed or ticked, applied at once where it passes.
  void Edit(const ControlValues& controls);
  void SetRoom(const std::string& room);
  void SetServer(const std::string& host, int port, const std::string& room);
  // The server ended the session with a text: no reconnecting after it.
  void ClearReconnect();
  // An emptied DTMF code box shows the code that applies.
  void FillEmptyCodes();
  // Due at once while a code box is empty, else never.
  NextTick NextTickIn() const {
    return Values().connectCode.empty() || Values().disconnectCode.empty() ? NextTick(0) : std::nullopt;
  }
  // The settings changed by other means: shown again.
  void SettingsChanged() { Publish(Values()); }

  // What Send and Apply meet: the first field that fails, by the message
  // that the operator is shown; the callsign is shown as it is used.
  ControlCheck CheckFields();
  // The same with a connect's checks.
  ControlCheck CheckForConnect();
  // What a connect with these controls would meet; nothing changes.
  ControlCheck Check(const ControlValues& controls) const { return CheckConnect(controls, m_Settings); }
  // Where a refused value comes from, for the log: the settings file, or
  // whoever gave it (the command line, automation).
  std::string Origin(const ControlCheck& check, const std::string& settingsPath) const;
  // Copies the preset into the controls and the settings; fails when there
  // is no such preset.
  Status ChoosePreset(size_t index);

 private:
  void Publish(const ControlValues& controls, std::vector<FieldError> errors);
  void Publish(const ControlValues& controls) { Publish(controls, m_State.Status().fieldErrors); }
  ControlCheck CheckWith(bool connect);

  MainSettings& m_Settings;
  GatewayState& m_State;
};

}  // namespace olvek
