// The audio conditioning and the tone squelch as every face shows them: the
// published fields (PublishedFields) of that group, with their values and
// words, so that the window, D-Bus, the web page, the log and olvek-tool
// name and word them alike.
#pragma once

#include <QVariant>

#include <string>
#include <vector>

#include "gateway/GatewayState.h"

namespace olvek {

struct ConditioningField {
  const char* name;  // as the faces name it (a D-Bus property, a JSON key once its first letter is lowered)
  QVariant value;    // a bool, a whole number of dBFS or a frequency in Hz (0: off); ToneLevel kNoToneLevel: none
  std::string text;  // for people: "on", "off", "-1 dBFS", "88.5 Hz", "none"
};

// The stages of the receive path, then those of the transmit path, the
// squelch tone and its measured level.
std::vector<ConditioningField> ConditioningFields(const GatewayStatus& status);

}  // namespace olvek
