#include "rig/RigRegistry.h"

#include "rig/Cat.h"
#include "rig/Cm108.h"
#include "rig/Gpio.h"
#include "rig/HarkelKeyer.h"
#include "rig/IlinkKeyer.h"
#include "rig/LineKeyer.h"
#include "rig/ModemLineSquelch.h"
#include "rig/RigDevices.h"
#include "rig/ToneKeyer.h"
#include "rig/Vox.h"

namespace olvek {
namespace {

// A registry line: the class's keys and its maker.
template <typename KeyerClass>
KeyingMethodEntry Method(int type, const char* name) {
  return {type, name, KeyerClass::Keys(), &KeyerClass::Make};
}

template <typename SourceClass>
SquelchSourceEntry Source(int line, const char* name, std::optional<int> onlyWithType = std::nullopt) {
  return {line, name, SourceClass::Keys(), &SourceClass::Make, onlyWithType};
}

constexpr int kLineKeyingType = 2;
constexpr int kCatKeyingType = 7;

// "0 (continuous tone), 1 (iLink board), ..."
template <typename Entry>
std::string Listed(const std::vector<Entry>& entries, int Entry::*value) {
  std::string list;
  for (const Entry& entry : entries)
    list += (list.empty() ? "" : ", ") + std::to_string(entry.*value) + " (" + entry.name + ")";
  return list;
}

}  // namespace

RigRegistry::RigRegistry()
    : m_Methods{
          Method<ToneKeyer>(0, "continuous tone"),
          Method<IlinkKeyer>(1, "iLink board"),
          Method<LineKeyer>(kLineKeyingType, "RTS or DTR of a COM port"),
          Method<VoxKeyer>(3, "VOX"),
          Method<HarkelKeyer>(HarkelKeyer::kType, "Harkel board"),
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
      } {}

Result<const KeyingMethodEntry*> RigRegistry::MethodFor(int type) const {
  for (const auto& entry : m_Methods)
    if (entry.type == type) return &entry;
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
  auto rig = std::make_unique<Rig>(std::move(environment));
  const RigEnvironment& partsEnvironment = rig->PartsEnvironment();
  RigDevices devices;  // the parts keep what they use of it
  RigContext context{settings, partsEnvironment, devices};
  // A part that cannot be had has said why (to the operator, for hardware).
  const int type = kMethodKey.Int(settings);
  std::unique_ptr<Keyer> keyer;
  if (const auto method = MethodFor(type)) {
    if (auto made = method.Value()->make(context)) keyer = std::move(made).Value();
  } else {
    partsEnvironment.events.log("rig keying: " + method.Reason() + "; nothing is keyed");
  }
  int line = 0;
  std::unique_ptr<SquelchSource> squelch;
  if (parts == Parts::KeyingAndSquelch) {
    line = kSquelchKey.Int(settings);
    if (const auto source = SourceFor(line)) {
      const auto onlyWith = source.Value()->onlyWithType;
      if (onlyWith && *onlyWith != type) {
        partsEnvironment.events.log("rig keying: " + std::string(kSquelchKey.key) + "=" + std::to_string(line) + " (" +
                                    source.Value()->name + ") is read with " + kMethodKey.key + "=" +
                                    std::to_string(*onlyWith) + " only; no squelch line is read");
      } else if (auto made = source.Value()->make(context)) {
        squelch = std::move(made).Value();
      }
    } else {
      partsEnvironment.events.log("rig keying: " + source.Reason() + "; no squelch line is read");
    }
  }
  rig->Run(std::move(keyer), line, std::move(squelch));
  return rig;
}

}  // namespace olvek
