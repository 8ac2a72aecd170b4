// What the window's controls mean with the rig that section TX_CTRL
// describes: whether the input slider sets the Harkel board's squelch
// level or the VOX threshold, and whether a tone opens the squelch. Read
// from the settings alone, so it holds even where the hardware could not
// be had.
#pragma once

#include <string>

namespace olvek {

struct RigPanel {
  bool operator==(const RigPanel&) const = default;

  bool harkelSquelch = false;  // the Harkel board keys: the input slider sets its squelch level
  int harkelSquelchLevel = 6;  // 0 to 15
  bool toneSquelch = false;    // a tone in the receiver's audio opens the squelch
};

// The Harkel board's squelch level as the slider sets it: held to the
// board's 0 to 15, with the key of TX_CTRL that keeps it.
struct HarkelLevelSetting {
  std::string key;
  int level = 0;
};

}  // namespace olvek
