#include "gateway/OperatorControls.h"

namespace olvek {

void OperatorControls::Publish(const ControlValues& controls) {
  m_State.Update(kAspectControls, [&](GatewayStatus& status) {
    status.controls = controls;
    status.settings = m_Settings;
  });
}

void OperatorControls::ShowSettings() {
  Publish(ControlsOf(m_Settings));
}

void OperatorControls::ClearReconnect() {
  m_Settings.reconnect = 0;
  ControlValues controls = Values();
  controls.reconnect = false;
  Publish(controls);
}

void OperatorControls::FillEmptyCodes() {
  ControlValues controls = Values();
  if (controls.connectCode.empty()) controls.connectCode = "12";
  if (controls.disconnectCode.empty()) controls.disconnectCode = "21";
  Set(controls);
}

void OperatorControls::SetRoom(const std::string& room) {
  ControlValues controls = Values();
  controls.room = room;
  Set(controls);
}

void OperatorControls::SetServer(const std::string& host, int port, const std::string& room) {
  ControlValues controls = Values();
  controls.host = host;
  controls.port = std::to_string(port);
  controls.room = room;
  Set(controls);
}

ControlCheck OperatorControls::Take() { return TakeWith(TakeControls); }

ControlCheck OperatorControls::TakeForConnect() { return TakeWith(olvek::TakeForConnect); }

ControlCheck OperatorControls::TakeWith(ControlCheck (*take)(ControlValues&, MainSettings&)) {
  ControlValues controls = Values();
  const ControlCheck check = take(controls, m_Settings);
  Publish(controls);
  return check;
}

std::string OperatorControls::Origin(const ControlCheck& check, const std::string& settingsPath) const {
  if (check.field && ControlsOf(m_Settings).*check.field == Values().*check.field) return " in " + settingsPath;
  return " as given on the command line or through automation";
}

bool OperatorControls::ChoosePreset(size_t index) {
  if (index >= m_Settings.presets.size()) return false;
  (void)Take();  // what the operator typed is kept where the preset does not set it
  const PresetServer preset = m_Settings.presets[index];
  m_Settings.host = preset.server;
  m_Settings.room = preset.room;
  m_Settings.port = preset.port;
  m_Settings.serverPassword = preset.password;
  ControlValues controls = Values();
  controls.host = preset.server;
  controls.room = preset.room;
  controls.port = std::to_string(preset.port);
  controls.serverPassword = preset.password;
  Publish(controls);
  return true;
}

}  // namespace olvek
