/*
 * Describes the rig keying dialog's keys from a locally built registry, reads the section's values
 * for exactly those keys, and lists the machine's serial ports and sound devices. ReadRigValues
 * needs the fields that DescribeRig filled in.
 */
#include "gateway/RigDescription.h"

#include "platform/AlsaSoundDevice.h"
#include "rig/RigRegistry.h"
#include "rig/SerialPorts.h"

namespace olvek {
namespace {

RigKeyField Field(const RigKey& key) {
  // A field counts as numeric only for Kind::Number; every other kind is shown as text.
  return {key.key, key.kind == RigKey::Kind::Number, key.fallback, key.label};
}

std::vector<RigKeyField> Fields(const RigKeys& keys) {
  std::vector<RigKeyField> fields;
  for (const RigKey& key : keys) fields.push_back(Field(key));
  return fields;
}

void Read(std::map<std::string, std::string>& values, const SettingsSection& txCtrl, const RigKeyField& field) {
  // A key the section lacks is left out of the map, not set to its fallback.
  if (auto value = txCtrl.Value(field.key)) values[field.key] = std::move(*value);
}

std::vector<SoundDeviceChoice> Choices(const std::vector<AlsaDeviceName>& names) {
  std::vector<SoundDeviceChoice> choices;
  for (const AlsaDeviceName& name : names) choices.push_back({name.name, name.description});
  return choices;
}

}  // namespace

RigSetup DescribeRig() {
  const RigRegistry registry;
  RigSetup setup;
  setup.methodKey = Field(RigRegistry::kMethodKey);
  setup.squelchKey = Field(RigRegistry::kSquelchKey);
  for (const KeyingMethodEntry& entry : registry.KeyingMethods())
    setup.methods.push_back({entry.type, entry.Label(), Fields(entry.keys)});
  for (const SquelchSourceEntry& entry : registry.SquelchSources())
    setup.squelchSources.push_back({entry.line, entry.Label(), Fields(entry.keys)});
  setup.portDevices = Fields(PortDeviceKeys());
  setup.otherKeys = {Field(kReversedKey)};
  return setup;
}

void ReadRigValues(RigSetup& setup, const SettingsSection& txCtrl) {
  // Cleared first, so a key dropped from the file does not keep a stale value.
  setup.values.clear();
  for (const RigKeyField* field : {&setup.methodKey, &setup.squelchKey}) Read(setup.values, txCtrl, *field);
  for (const auto* choices : {&setup.methods, &setup.squelchSources})
    for (const RigChoice& choice : *choices)
      for (const RigKeyField& field : choice.keys) Read(setup.values, txCtrl, field);
  for (const auto* fields : {&setup.portDevices, &setup.otherKeys})
    for (const RigKeyField& field : *fields) Read(setup.values, txCtrl, field);
}

void FindRigDevices(RigSetup& setup) {
  setup.serialPorts = AvailableSerialPorts();
  setup.soundCards.clear();
  const std::vector<AlsaDeviceName> cards = AlsaCards();
  for (int choice = 1; choice <= kSoundCardChoices; ++choice) {
    // What each of the classic choices opens, and the name of the card
    // that 3 to 6 open (cards 0 to 3).
    SoundDeviceChoice entry{AlsaPcmNameForSetting(choice, ""), ""};
    // Choice 3 names hw:0 and choice 6 names hw:3. For choices 1 and 2 the name is built but never
    // matched, because of the check below.
    const std::string card = "hw:" + std::to_string(choice - 3);
    for (const AlsaDeviceName& found : cards)
      if (choice >= 3 && found.name == card) entry.description = found.description;
    setup.soundCards.push_back(std::move(entry));
  }
  setup.soundDevices = Choices(AlsaPcms());
}

}  // namespace olvek
