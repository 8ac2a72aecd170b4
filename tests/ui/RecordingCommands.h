// A GatewayCommands that writes down every command it gets, with its
// arguments, so that a test can see what a control sent.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gateway/GatewayCommands.h"

namespace olvek {

// Commands with no payload field leave only their line in `sent`; those with one also keep their
// argument, replaced by each later call.
class RecordingCommands : public GatewayCommands {
 public:
  // One line per command, in call order, with its arguments spelled out.
  std::vector<std::string> sent;
  ControlValues controls;  // the last SetControls
  SettingValues rigSetup;  // the last SetRigSetup
  std::vector<PresetServer> presets;  // the last SetPresets
  AnnouncementSettings announcements;  // the last SetAnnouncements
  // Add and Remove both append here, so the order of the requests is kept but not which kind each
  // was.
  std::vector<RestrictedUserInfo> restrictions;  // every AddRestriction and RemoveRestriction
  // What the window asks the gateway to keep; not in `sent`, which lists
  // what the operator did.
  std::optional<std::string> restrictedBy;
  std::optional<std::array<int, RestrictionList::kColumns>> restrictionColumns;

  // What the commands that can be refused answer: taken while empty.
  std::string refusal;

  // Commands returning a Status go through Sent, so `refusal` can make them fail.
  Status Connect() override { return Sent("Connect"); }
  void Disconnect() override { sent.push_back("Disconnect"); }
  Status ChangeTo(const std::string& server, const std::string& room, int port) override {
    return Sent("ChangeTo " + server + " " + room + " " + std::to_string(port));
  }
  Status HandOff() override { return Sent("HandOff"); }
  void ChoosePreset(size_t index) override { sent.push_back("ChoosePreset " + std::to_string(index)); }
  // The line carries only the count; the list itself is kept in `presets`.
  void SetPresets(const std::vector<PresetServer>& list) override {
    presets = list;
    sent.push_back("SetPresets " + std::to_string(list.size()));
  }
  void SetAnnouncements(const AnnouncementSettings& settings) override {
    announcements = settings;
    // The line counts only the timed announcements.
    sent.push_back("SetAnnouncements " + std::to_string(settings.timed.size()));
  }
  Status UsePreset(size_t index) override { return Sent("UsePreset " + std::to_string(index)); }
  void SendComment() override { sent.push_back("SendComment"); }
  void SelectRoom(const std::string& room) override { sent.push_back("SelectRoom " + room); }
  void PushToTalk(bool pressed) override { sent.push_back(pressed ? "PushToTalk on" : "PushToTalk off"); }
  void PlaySlot(const Announcement& slot) override { sent.push_back("PlaySlot " + slot.file); }
  void SendId() override { sent.push_back("SendId"); }
  void Apply() override { sent.push_back("Apply"); }
  void SetControls(const ControlValues& values) override {
    controls = values;
    sent.push_back("SetControls");
  }
  // Only the fields present overwrite the matching part of `controls`, the port stored as text; a
  // later SetControls replaces them all.
  Status SetServerFields(const ServerFields& fields) override {
    if (fields.server) controls.host = *fields.server;
    if (fields.room) controls.room = *fields.room;
    if (fields.port) controls.port = std::to_string(*fields.port);
    return Sent("SetServerFields");
  }
  void SetVoxEnabled(bool on) override { sent.push_back(std::string("SetVoxEnabled ") + (on ? "1" : "0")); }
  void SetVoxLevel(int level) override { sent.push_back("SetVoxLevel " + std::to_string(level)); }
  void SetSilenceLevel(int level) override { sent.push_back("SetSilenceLevel " + std::to_string(level)); }
  void SetHarkelSquelchLevel(int level) override {
    sent.push_back("SetHarkelSquelchLevel " + std::to_string(level));
  }
  // Tone index, then gain.
  void SetDtmfGain(size_t tone, int gain) override {
    sent.push_back("SetDtmfGain " + std::to_string(tone) + " " + std::to_string(gain));
  }
  void SetLineIn(bool on) override { sent.push_back(std::string("SetLineIn ") + (on ? "1" : "0")); }
  void SetAlwaysOnTop(bool on) override { sent.push_back(std::string("SetAlwaysOnTop ") + (on ? "1" : "0")); }
  void SaveWindowPlace(const WindowPlace& place) override {
    sent.push_back("SaveWindowPlace " + std::to_string(place.width) + "x" + std::to_string(place.height));
  }
  // Recorded apart from `sent`, so checks of the operator's commands are not disturbed by it.
  void SetRestrictedBy(const std::string& name) override { restrictedBy = name; }
  void SaveRestrictionColumns(const std::array<int, RestrictionList::kColumns>& widths) override {
    restrictionColumns = widths;
  }
  void SetAutoReturn(bool on) override { sent.push_back(std::string("SetAutoReturn ") + (on ? "1" : "0")); }
  void SetTransmitterDisabled(bool on) override {
    sent.push_back(std::string("SetTransmitterDisabled ") + (on ? "1" : "0"));
  }
  void ShowDtmfHelp() override { sent.push_back("ShowDtmfHelp"); }
  void Administer() override { sent.push_back("Administer"); }
  void RequestRestrictions() override { sent.push_back("RequestRestrictions"); }
  void AddRestriction(const RestrictedUserInfo& record) override {
    restrictions.push_back(record);
    sent.push_back("AddRestriction " + record.callsign);
  }
  void RemoveRestriction(const RestrictedUserInfo& record) override {
    restrictions.push_back(record);
    sent.push_back("RemoveRestriction " + record.callsign);
  }
  // Recorded in lower case, unlike the other commands.
  void CloseRig() override { sent.push_back("close"); }
  void SetRigSetup(const SettingValues& values) override {
    rigSetup = values;
    sent.push_back("SetRigSetup");
  }
  void ReconfigureRig() override { sent.push_back("reconfigure"); }

 private:
  // The command is recorded whether or not it is refused; an empty `refusal` gives Done, any other
  // text fails with that text.
  Status Sent(std::string command) {
    sent.push_back(std::move(command));
    return refusal.empty() ? Status::Done() : Status::Failed(refusal);
  }
};

}  // namespace olvek
