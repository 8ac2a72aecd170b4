// Rig events that remember what they were told, and rigs built with them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/SettingsSection.h"
#include "rig/Rig.h"
#include "rig/RigRegistry.h"

namespace olvek::test {

// Section TX_CTRL as a test writes it; it remembers the keys asked for.
class TestSection : public SettingsSection {
 public:
  TestSection(std::map<std::string, std::string> values = {}) : m_Values(std::move(values)) {}
  std::optional<std::string> Value(const std::string& key) const override {
    m_Asked.insert(key);
    const auto found = m_Values.find(key);
    if (found == m_Values.end()) return std::nullopt;
    return found->second;
  }
  const std::set<std::string>& Asked() const { return m_Asked; }

 private:
  std::map<std::string, std::string> m_Values;
  mutable std::set<std::string> m_Asked;
};

struct RecordedRigEvents {
  RigEvents Events() {
    RigEvents events;
    events.squelch = [this](bool open) { squelch.push_back(open); };
    events.portError = [this](const std::string& message, const std::string& detail) {
      errors.push_back(message);
      details.push_back(detail);
    };
    events.log = [this](const std::string& line) { log.push_back(line); };
    events.deviceLost = [this](const std::string& kind, const std::string& device, const std::string& reason) {
      lost.push_back(kind + ": " + device + ": " + reason);
    };
    events.deviceBack = [this](const std::string& kind) { back.push_back(kind); };
    events.keyingFault = [this](const std::string& text) {
      fault = text;
      ++faultsTold;
    };
    return events;
  }
  // The environment of a rig under test: no settling after unkeying.
  RigEnvironment Environment(const Clock& clock, PortOpener open = OpenSerialPort) {
    RigEnvironment environment;
    environment.events = Events();
    environment.clock = &clock;
    environment.openPort = std::move(open);
    environment.squelchSettlingMs = 0;
    return environment;
  }
  std::unique_ptr<Rig> Build(const std::map<std::string, std::string>& txCtrl, const Clock& clock,
                             PortOpener open = OpenSerialPort) {
    return RigRegistry().Build(TestSection(txCtrl), Environment(clock, std::move(open)));
  }

  std::vector<bool> squelch;
  std::vector<std::string> errors;   // the operator's messages
  std::vector<std::string> details;  // what the system said
  std::vector<std::string> log;
  std::vector<std::string> lost;  // "<kind>: <device>: <reason>"
  std::vector<std::string> back;  // kinds
  std::string fault;               // the keying fault as last told
  int faultsTold = 0;              // one with each keying outcome
  // The log lines that hold `text`.
  std::vector<std::string> LogWith(const std::string& text) const {
    std::vector<std::string> lines;
    for (const auto& line : log)
      if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
  }
};

}  // namespace olvek::test
