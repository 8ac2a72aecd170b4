// Everything a face can ask of the gateway. The faces (the headless log,
// the window, the D-Bus interface, the web page) send these and read
// GatewayState; none of them reaches into the controller's parts.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "gateway/ControlValues.h"
#include "core/Result.h"
#include "gateway/RestrictionList.h"
#include "gateway/Settings.h"
#include "protocol/RestrictedUserInfo.h"

namespace olvek {

// What the announcements dialog edits, as one piece.
struct AnnouncementSettings {
  bool operator==(const AnnouncementSettings&) const = default;

  int idleMessageTick = 60;  // seconds of one idle tick
  std::vector<Announcement> timed;
  std::array<Announcement, 15> fixedSlots;
};

// What automation writes into the connection controls, each only when given.
struct ServerFields {
  std::optional<std::string> server;
  std::optional<std::string> room;
  std::optional<int> port;
};

class GatewayCommands {
 public:
  virtual ~GatewayCommands() = default;

  // The commands that can be refused say why, in the words the window
  // would have shown; done means the command was taken.
  virtual Status Connect() = 0;
  virtual void Disconnect() = 0;
  // To another room, or another server: used by DTMF commands, the idle
  // auto-return and the hand-off from other programs. A change that would
  // not pass a connect's checks is refused before anything is dropped.
  virtual Status ChangeTo(const std::string& server, const std::string& room, int port) = 0;
  // Takes the hand-off file beside the settings file and, when it names a
  // server, a room and a port, changes to them.
  virtual Status HandOff() = 0;
  // Copies preset `index` into the controls; does not connect.
  virtual void ChoosePreset(size_t index) = 0;
  // Goes to preset `index`: online, to its server and room as the DTMF
  // preset command does; otherwise chosen and connected.
  virtual Status UsePreset(size_t index) = 0;
  // The preset editor's list on OK: shown at once, written at the next save.
  virtual void SetPresets(const std::vector<PresetServer>& presets) = 0;
  // The announcements dialog's settings on OK: in effect and written at once.
  virtual void SetAnnouncements(const AnnouncementSettings& announcements) = 0;
  // Joins again with the controls' callsign, room and comment.
  virtual void SendComment() = 0;
  virtual void SelectRoom(const std::string& room) = 0;
  // Pressed: what the receiver hears goes to the room; released: it ends.
  virtual void PushToTalk(bool pressed) = 0;
  // One announcement slot or timed entry, on the air now.
  virtual void PlaySlot(const Announcement& slot) = 0;
  // The identification in Morse, now.
  virtual void SendId() = 0;
  // Sends the identification once, as a test, unless a field is refused.
  virtual void Apply() = 0;
  // What the operator typed into or ticked in the controls, in effect at
  // once: each field that passes its check is in the settings (and saved
  // soon); each that fails is published as a field error and changes
  // nothing.
  virtual void SetControls(const ControlValues& controls) = 0;
  // The server, room or port control as automation sets it, in effect and
  // saved like the window's; refused when a connect would refuse it.
  virtual Status SetServerFields(const ServerFields& fields) = 0;
  virtual void SetVoxEnabled(bool enabled) = 0;
  // The window's level sliders, each in effect at once: the level that
  // opens the VOX gate, the level that holds it, the Harkel board's
  // squelch level (0..15, written to the settings file at once) and the
  // gain of DTMF tone 0..7.
  virtual void SetVoxLevel(int level) = 0;
  virtual void SetSilenceLevel(int level) = 0;
  virtual void SetHarkelSquelchLevel(int level) = 0;
  virtual void SetDtmfGain(size_t tone, int gain) = 0;
  // The input fader on the line input rather than the microphone; stored
  // at once, in effect at the next start.
  virtual void SetLineIn(bool on) = 0;
  virtual void SetAlwaysOnTop(bool on) = 0;
  // What the window keeps for its next start: its size and place, the
  // name a restriction is signed with, and the restriction list's column
  // widths. Saved with the settings; a save that fails is logged.
  virtual void SaveWindowPlace(const WindowPlace& place) = 0;
  virtual void SetRestrictedBy(const std::string& name) = 0;
  virtual void SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) = 0;
  virtual void SetAutoReturn(bool on) = 0;
  // While disabled the gateway stays connected but never keys.
  virtual void SetTransmitterDisabled(bool disabled) = 0;
  virtual void ShowDtmfHelp() = 0;
  // Administration of the server, while online: the administrator password
  // (then the restrictions list is asked for), the list again, and a
  // restriction to add or to lift.
  virtual void Administer() = 0;
  virtual void RequestRestrictions() = 0;
  virtual void AddRestriction(const RestrictedUserInfo& record) = 0;
  virtual void RemoveRestriction(const RestrictedUserInfo& record) = 0;
  // Releases the keying and squelch hardware, unkeyed, while the operator
  // changes its settings: the ports are free and nothing keys meanwhile.
  // The state's rig setup then shows section TX_CTRL as the file holds it
  // and the serial ports and sound devices the machine has now.
  virtual void CloseRig() = 0;
  // The rig keying dialog's keys of TX_CTRL on OK (the sound card and
  // SoundDevice among them, which apply at the next opening of the sound
  // device): shown and saved at once.
  virtual void SetRigSetup(const SettingValues& values) = 0;
  // Builds the rig from section TX_CTRL, once what was changed is saved:
  // after the rig settings were changed, or left as they were.
  virtual void ReconfigureRig() = 0;
};

}  // namespace olvek
