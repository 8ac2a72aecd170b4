/*
 * Applies operator setting changes by writing into the MainSettings and RigSettings held by
 * reference in m_Parts, then marking the change with controls.SettingsChanged, calling apply so
 * the transmit path follows, or updating GatewayState under an aspect. Server fields are checked
 * before anything is stored. The transmitter switch is logged, published and flushed through the
 * saver at once.
 */
#include "gateway/SettingsCommands.h"

namespace olvek {

void SettingsCommands::SetControls(const ControlValues& controls) {
  m_Parts.controls.Edit(controls);
  // A new Morse speed, tone or volume counts from the next identification.
  m_Parts.repeater.SetUpMorse();
  m_Parts.apply();
}

// Edits a copy of the current values, so a refused field leaves every stored value untouched. Only
// fields present in `fields` are checked; the first failing check is logged and returned. Example:
// port 8080 becomes the text "8080" before CheckPort sees it.
Status SettingsCommands::SetServerFields(const ServerFields& fields) {
  ControlValues controls = m_Parts.controls.Values();
  if (fields.server) controls.host = *fields.server;
  if (fields.room) controls.room = *fields.room;
  if (fields.port) controls.port = std::to_string(*fields.port);
  for (const ControlCheck& check : {fields.server ? CheckHost(controls.host) : ControlCheck{},
                                    fields.room ? CheckRoom(controls.room) : ControlCheck{},
                                    fields.port ? CheckPort(controls.port) : ControlCheck{}}) {
    if (check.ok) continue;
    m_Parts.state.Log("automation: refused: " + check.Summary(), Severity::Warning);
    return Status::Failed(check.error);
  }
  m_Parts.controls.Edit(controls);
  return Status::Done();
}

void SettingsCommands::SetVoxEnabled(bool enabled) {
  m_Parts.transmit.SetVoxEnabled(enabled);
  m_Parts.main.voxEnabled = enabled;
  m_Parts.state.Set(&GatewayStatus::voxBoxShown, enabled, kAspectRepeater);
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SetVoxLevel(int level) {
  m_Parts.main.voxLevel = level;
  LevelsChanged();
}

void SettingsCommands::SetSilenceLevel(int level) {
  m_Parts.main.silenceLevel = level;
  LevelsChanged();
}

void SettingsCommands::SetDtmfGain(size_t tone, int gain) {
  // An index past the gain table is ignored, with no apply and no change notice.
  if (tone >= m_Parts.main.dtmfGains.size()) return;
  m_Parts.main.dtmfGains[tone] = gain;
  LevelsChanged();
}

// Shared by the three level setters: the new level reaches the transmit path through apply, then
// counts as a settings change.
void SettingsCommands::LevelsChanged() {
  m_Parts.apply();
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SetLineIn(bool on) {
  // Stored as 1 or 0 in an int field.
  m_Parts.main.lineIn = on ? 1 : 0;
  m_Parts.controls.SettingsChanged();
  // Only the stored value changes here; nothing reopens the audio input.
  m_Parts.dialog.Tell("Changes to the Line In Option will take effect next time the program is started",
                      MessageIcon::Information);
}

void SettingsCommands::SetAlwaysOnTop(bool on) {
  m_Parts.main.alwaysOnTop = on ? 1 : 0;
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SetPresets(const std::vector<PresetServer>& presets) {
  m_Parts.main.presets = presets;
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SetAnnouncements(const AnnouncementSettings& announcements) {
  m_Parts.main.idleMessageTick = announcements.idleMessageTick;
  m_Parts.main.announcements = announcements.timed;
  m_Parts.main.fixedSlots = announcements.fixedSlots;
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SetAutoReturn(bool on) {
  m_Parts.main.autoReturn = on ? 1 : 0;
  m_Parts.controls.SettingsChanged();
}

void SettingsCommands::SaveWindowPlace(const WindowPlace& place) {
  // Window memory lives in GatewayStatus, updated under kAspectControls, not in MainSettings.
  m_Parts.state.Update(kAspectControls, [&](GatewayStatus& status) { status.windowMemory.place = place; });
}

void SettingsCommands::SetRestrictedBy(const std::string& name) {
  m_Parts.state.Update(kAspectControls, [&](GatewayStatus& status) { status.windowMemory.restrictedBy = name; });
}

void SettingsCommands::SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) {
  m_Parts.state.Update(kAspectControls,
                       [&](GatewayStatus& status) { status.windowMemory.restrictionColumns = widths; });
}

void SettingsCommands::SetTransmitterDisabled(bool disabled) {
  // Compared with the published status, so repeating the current value does nothing: no log, no
  // publish, no save.
  if (disabled == m_Parts.state.Status().transmitterDisabled) return;
  m_Parts.transmit.SetTransmitterDisabled(disabled);
  m_Parts.rig.transmitterDisabled = disabled;
  m_Parts.state.Log(disabled ? "transmitter disabled: it is not keyed until enabled again" : "transmitter enabled");
  m_Parts.rigConfiguration.Publish();
  // Saved at once: a restart, whatever its cause, keeps the switch.
  m_Parts.saver.Flush(nullptr);
}

}  // namespace olvek
