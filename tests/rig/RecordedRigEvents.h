// Rig events that remember what they were told.
#pragma once

#include <string>
#include <vector>

#include "rig/Rig.h"

namespace olvek::test {

struct RecordedRigEvents {
  Rig::Events Events() {
    Rig::Events events;
    events.squelch = [this](bool open) { squelch.push_back(open); };
    events.portError = [this](const std::string& message, const std::string& detail) {
      errors.push_back(message);
      details.push_back(detail);
    };
    events.log = [this](const std::string& line) { log.push_back(line); };
    return events;
  }

  std::vector<bool> squelch;
  std::vector<std::string> errors;   // the operator's messages
  std::vector<std::string> details;  // what the system said
  std::vector<std::string> log;
  // The log lines that hold `text`.
  std::vector<std::string> LogWith(const std::string& text) const {
    std::vector<std::string> lines;
    for (const auto& line : log)
      if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
  }
};

}  // namespace olvek::test
