// Every keying method (TYPE) and squelch source (SQLLINE) the rig knows,
// each with the keys it reads, and the Rig built from them. A new keying
// method is one class with Keys() and Make() and one line in RigRegistry.cpp.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Result.h"
#include "rig/Keyer.h"
#include "rig/Rig.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/RigPanel.h"
#include "rig/SquelchSource.h"

namespace olvek {

struct KeyingMethodEntry {
  int type;          // the value of TYPE
  const char* name;  // for people: the dialog, the error that lists them
  RigKeys keys;      // every key it reads, with its default
  Result<std::unique_ptr<Keyer>> (*make)(RigContext& context);
  // The rig keying dialog's text for it, where that is not the name.
  const char* label = nullptr;
  const char* Label() const { return label ? label : name; }
};

struct SquelchSourceEntry {
  int line;  // the value of SQLLINE
  const char* name;
  RigKeys keys;
  Result<std::unique_ptr<SquelchSource>> (*make)(RigContext& context);
  // The one keying method whose hardware it reads, or any when unset: a
  // CTS or DSR line is read on the line keyer's port only, so a SQLLINE
  // left from another method never opens a port (the console's, by
  // default) by itself.
  std::optional<int> onlyWithType = std::nullopt;
  const char* Label() const { return name; }
};

class RigRegistry {
 public:
  static constexpr RigKey kMethodKey{"TYPE", RigKey::Kind::Number, "3", "Rig Control Method"};
  static constexpr RigKey kSquelchKey{"SQLLINE", RigKey::Kind::Number, "0", "Carrier Operated Squelch"};

  RigRegistry();

  // What the window's controls mean with the rig that `settings` describe.
  static RigPanel PanelFor(const SettingsSection& settings);
  static HarkelLevelSetting HarkelLevel(int level);

  const std::vector<KeyingMethodEntry>& KeyingMethods() const { return m_Methods; }
  const std::vector<SquelchSourceEntry>& SquelchSources() const { return m_Sources; }
  // The entry for a value; for any other, an error that lists them all.
  Result<const KeyingMethodEntry*> MethodFor(int type) const;
  Result<const SquelchSourceEntry*> SourceFor(int line) const;

  enum class Parts { KeyingAndSquelch, KeyingOnly };
  // The rig that section TX_CTRL describes, running and unkeyed. What
  // cannot be had is reported through the environment's events (an unknown
  // value to the log, hardware to the operator), and the rig runs on
  // without it.
  std::unique_ptr<Rig> Build(const SettingsSection& settings, RigEnvironment environment,
                             Parts parts = Parts::KeyingAndSquelch) const;

 private:
  std::vector<KeyingMethodEntry> m_Methods;
  std::vector<SquelchSourceEntry> m_Sources;
};

}  // namespace olvek
