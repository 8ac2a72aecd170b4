/*
 * Holds the tables of every keying method (TYPE) and squelch source (SQLLINE), turns the settings'
 * values into entries, and builds a running Rig from them. Build makes the Rig first so that the
 * parts and every warning use its parts environment, then picks the method and, where asked, the
 * source. It copies the keys those entries read, and gives the rig a maker that builds both parts
 * from that copy. The maker runs once with the caller's section and again on each reopen, with the
 * copy.
 */
#include "rig/RigRegistry.h"

#include <algorithm>
#include <map>

#include "rig/Cat.h"
#include "rig/Cm108.h"
#include "rig/Gpio.h"
#include "rig/HarkelKeyer.h"
#include "rig/IlinkKeyer.h"
#include "rig/LineKeyer.h"
#include "rig/ModemLineSquelch.h"
#include "rig/RigDevices.h"
#include "rig/ToneKeyer.h"
#include "rig/ToneSquelch.h"
#include "rig/Vox.h"

namespace olvek {
namespace {

// A registry line: the class's keys and its maker.
template <typename KeyerClass>
KeyingMethodEntry Method(int type, const char* name, const char* label = nullptr) {
  return {type, name, KeyerClass::Keys(), &KeyerClass::Make, label};
}

template <typename SourceClass>
SquelchSourceEntry Source(int line, const char* name, std::optional<int> onlyWithType = std::nullopt) {
  return {line, name, SourceClass::Keys(), &SourceClass::Make, onlyWithType};
}

// The keys a rig's parts read, as they were when it was built.
class SettingsCopy : public SettingsSection {
 public:
  // Only the keys the chosen parts list are copied, and only where the section holds a value; any
  // other key reads as absent here, as it would in the section.
  SettingsCopy(const SettingsSection& settings, const RigKeys& keys) {
    for (const RigKey& key : keys)
      if (auto value = settings.Value(key.key)) m_Values.emplace(key.key, std::move(*value));
  }
  std::optional<std::string> Value(const std::string& key) const override {
    const auto found = m_Values.find(key);
    if (found == m_Values.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string> m_Values;
};

// Shared by the method table and the onlyWithType of the sources that read that method's hardware
// (CTS and DSR, the DCD over CAT).
constexpr int kLineKeyingType = 2;
constexpr int kCatKeyingType = 7;

// "0 (continuous tone), 1 (iLink board), ..."
template <typename Entry>
std::string Listed(const std::vector<Entry>& entries, int Entry::*value) {
  // The separator goes before every entry but the first: entries 0 and 1 give "0 (continuous
  // tone), 1 (iLink board)".
  std::string list;
  for (const Entry& entry : entries)
    list += (list.empty() ? "" : ", ") + std::to_string(entry.*value) + " (" + entry.name + ")";
  return list;
}

}  // namespace

// MethodFor and SourceFor scan these vectors in order and take the first entry whose value
// matches.
RigRegistry::RigRegistry()
    : m_Methods{
          Method<ToneKeyer>(0, "continuous tone", "Continuous Tone"),
          Method<IlinkKeyer>(1, "iLink board", "iLink Board"),
          Method<LineKeyer>(kLineKeyingType, "RTS or DTR of a COM port", "COM Port"),
          Method<VoxKeyer>(3, "VOX"),
          Method<HarkelKeyer>(HarkelKeyer::kType, "Harkel board", "Harkel Board"),
          Method<Cm108Keyer>(5, "CM108 GPIO pin"),
          Method<GpioKeyer>(6, "GPIO line"),
          Method<CatKeyer>(kCatKeyingType, "CAT (Hamlib)"),
      },
      m_Sources{
          Source<NoSquelchLine>(0, "VOX"),
          {1, "CTS", ModemLineSquelch::Keys(), [](RigContext& c) { return ModemLineSquelch::Make(c, ModemLine::Cts); },
           kLineKeyingType},
          {2, "DSR", ModemLineSquelch::Keys(), [](RigContext& c) { return ModemLineSquelch::Make(c, ModemLine::Dsr); },
           kLineKeyingType},
          Source<Cm108Squelch>(3, "CM108 COS input"),
          Source<GpioSquelch>(4, "GPIO line"),
          Source<CatDcdSquelch>(5, "the rig's DCD over CAT", kCatKeyingType),
          Source<ToneSquelch>(ToneSquelch::kLine, "CTCSS tone"),
      } {}

RigPanel RigRegistry::PanelFor(const SettingsSection& settings) {
  RigPanel panel;
  panel.harkelSquelch = kMethodKey.Int(settings) == HarkelKeyer::kType;
  // The stored level goes through the same clamp as the slider: 20 reads as 15, and -3 as 0.
  panel.harkelSquelchLevel = HarkelLevel(HarkelKeyer::kLevelKey.Int(settings)).level;
  panel.toneSquelch = kSquelchKey.Int(settings) == ToneSquelch::kLine;
  return panel;
}

HarkelLevelSetting RigRegistry::HarkelLevel(int level) {
  return {HarkelKeyer::kLevelKey.key, std::clamp(level, 0, 15)};
}

Result<const KeyingMethodEntry*> RigRegistry::MethodFor(int type) const {
  for (const auto& entry : m_Methods)
    if (entry.type == type) return &entry;
  // With TYPE=9 the reason reads "TYPE=9 is not a keying method; TYPE is one of 0 (continuous
  // tone), 1 (iLink board), ...".
  return Error{0, std::string(kMethodKey.key) + "=" + std::to_string(type) + " is not a keying method; " +
                      kMethodKey.key + " is one of " + Listed(m_Methods, &KeyingMethodEntry::type)};
}

Result<const SquelchSourceEntry*> RigRegistry::SourceFor(int line) const {
  for (const auto& entry : m_Sources)
    if (entry.line == line) return &entry;
  return Error{0, std::string(kSquelchKey.key) + "=" + std::to_string(line) + " is not a squelch source; " +
                      kSquelchKey.key + " is one of " + Listed(m_Sources, &SquelchSourceEntry::line)};
}

std::unique_ptr<Rig> RigRegistry::Build(const SettingsSection& settings, RigEnvironment environment,
                                        Parts parts) const {
  // Made before the parts, so that they and the warnings below use its events, which any thread
  // may call.
  auto rig = std::make_unique<Rig>(std::move(environment));
  const RigEvents& events = rig->PartsEnvironment().events;
  // What cannot be had is said here once, and not again at each reopen.
  const int type = kMethodKey.Int(settings);
  std::optional<KeyingMethodEntry> method;
  if (const auto found = MethodFor(type))
    method = *found.Value();
  else
    events.log("rig keying: " + found.Reason() + "; nothing is keyed");
  // Keeps the SQLLINE value even where no source is used for it, so the rig still counts a squelch
  // line as in use; with KeyingOnly it stays 0.
  int line = 0;
  std::optional<SquelchSourceEntry> source;
  if (parts == Parts::KeyingAndSquelch) {
    line = kSquelchKey.Int(settings);
    if (const auto found = SourceFor(line)) {
      const auto onlyWith = found.Value()->onlyWithType;
      // SQLLINE=1 (CTS) with TYPE=3 is logged and leaves the source unset, so no COM port is
      // opened for it.
      if (onlyWith && *onlyWith != type)
        events.log("rig keying: " + std::string(kSquelchKey.key) + "=" + std::to_string(line) + " (" +
                   found.Value()->name + ") is read with " + kMethodKey.key + "=" + std::to_string(*onlyWith) +
                   " only; no squelch line is read");
      else
        source = *found.Value();
    } else {
      events.log("rig keying: " + found.Reason() + "; no squelch line is read");
    }
  }
  // The parts are made again from the same settings when a device comes
  // back, long after the caller's section is gone: a copy of their keys.
  RigKeys keys;
  if (method) keys = keys + method->keys;
  if (source) keys = keys + source->keys;
  // Shared, so every copy of the remake lambda reads the one snapshot.
  auto copy = std::make_shared<SettingsCopy>(settings, keys);
  const auto make = [method, source](const SettingsSection& from, const RigEnvironment& partsEnvironment) {
    // A new RigDevices on each call: a reopen opens the hardware afresh and does not reuse the
    // lost parts' handles.
    RigDevices devices;  // the parts keep what they use of it
    RigContext context{from, partsEnvironment, devices};
    // A part that cannot be had has said why (to the operator, for hardware).
    RigParts made;
    // A part that fails to make stays null, and Run treats it as missing; a reopen retries until
    // each part that existed at the start comes back.
    if (method)
      if (auto keyer = method->make(context)) made.keyer = std::move(keyer).Value();
    if (source)
      if (auto squelch = source->make(context)) made.squelch = std::move(squelch).Value();
    return made;
  };
  // The first build reads the caller's section directly; only the remake reads the copy.
  RigParts first = make(settings, rig->PartsEnvironment());
  rig->Run(std::move(first.keyer), line, std::move(first.squelch),
           [make, copy](const RigEnvironment& partsEnvironment) { return make(*copy, partsEnvironment); });
  return rig;
}

}  // namespace olvek
