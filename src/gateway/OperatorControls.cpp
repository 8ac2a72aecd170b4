/*
 * Keeps the operator's control values and the settings in step through the shared gateway state.
 * Every change ends in Edit: ApplyControls writes each passing field into the settings and reports
 * each refusal. Publish then stores the controls, a copy of the settings and the field errors in
 * one update under the controls aspect. The setters read the current Values, change a few fields
 * and hand the result to Edit.
 */
#include "gateway/OperatorControls.h"

namespace olvek {

void OperatorControls::Publish(const ControlValues& controls, std::vector<FieldError> errors) {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    status.controls = controls;
    status.settings = m_Settings;
    status.fieldErrors = std::move(errors);
  });
}

void OperatorControls::ShowSettings() { Publish(ControlsOf(m_Settings), {}); }

void OperatorControls::Edit(const ControlValues& controls) {
  std::vector<FieldError> errors;
  // An edit where every field passes publishes an empty list, which clears the errors shown
  // before.
  for (const ControlCheck& check : ApplyControls(controls, m_Settings))
    errors.push_back({check.key, check.error, check.field});
  Publish(controls, std::move(errors));
}

void OperatorControls::ClearReconnect() {
  ControlValues controls = Values();
  controls.reconnect = false;
  Edit(controls);
}

void OperatorControls::FillEmptyCodes() {
  // Returns without publishing while both codes have text. NextTickIn keeps asking at once while
  // either is empty.
  if (!Values().connectCode.empty() && !Values().disconnectCode.empty()) return;
  ControlValues controls = Values();
  if (controls.connectCode.empty()) controls.connectCode = "12";
  if (controls.disconnectCode.empty()) controls.disconnectCode = "21";
  Edit(controls);
}

void OperatorControls::SetRoom(const std::string& room) {
  ControlValues controls = Values();
  controls.room = room;
  Edit(controls);
}

void OperatorControls::SetServer(const std::string& host, int port, const std::string& room) {
  ControlValues controls = Values();
  controls.host = host;
  // The port goes in as text, so 8000 becomes "8000" and meets the same check as a typed port.
  controls.port = std::to_string(port);
  controls.room = room;
  Edit(controls);
}

ControlCheck OperatorControls::CheckFields() { return CheckWith(false); }

ControlCheck OperatorControls::CheckForConnect() { return CheckWith(true); }

ControlCheck OperatorControls::CheckWith(bool connect) {
  // Works on copies of the controls and settings, so a refusal changes nothing; only the first
  // refusal is returned.
  ControlValues controls = Values();
  MainSettings settings = m_Settings;
  const std::vector<ControlCheck> refused = ApplyControls(controls, settings);
  if (!refused.empty()) return refused.front();
  // When applying left a different callsign in the copied settings, the callsign from the live
  // settings is published with the existing field errors.
  if (controls.callsign != m_Settings.callsign) {
    controls.callsign = m_Settings.callsign;
    Publish(controls);
  }
  // Without a connect's checks, an empty ControlCheck means every field passed.
  return connect ? CheckHost(controls.host) : ControlCheck{};
}

std::string OperatorControls::Origin(const ControlCheck& check, const std::string& settingsPath) const {
  // The member pointer picks the refused field. If the settings give that field the same value the
  // controls hold, the value came from the settings file. A check with no field always counts as
  // given from outside.
  if (check.field && ControlsOf(m_Settings).*check.field == Values().*check.field) return " in " + settingsPath;
  return " as given on the command line or through automation";
}

Status OperatorControls::ChoosePreset(size_t index) {
  if (index >= m_Settings.presets.size()) return Status::Failed("There is no preset " + std::to_string(index) + ".");
  const PresetServer preset = m_Settings.presets[index];
  ControlValues controls = Values();
  controls.host = preset.server;
  controls.room = preset.room;
  // Only host, room, port and server password come from the preset; the other controls keep their
  // values.
  controls.port = std::to_string(preset.port);
  controls.serverPassword = preset.password;
  Edit(controls);
  return Status::Done();
}

}  // namespace olvek
