// The rig hardware's configuration from the TX_CTRL settings.
#pragma once

#include "gateway/Settings.h"
#include "rig/Rig.h"

namespace olvek {

RigConfig RigConfigFor(const RigSettings& rig, int squelchSettlingMs);

}  // namespace olvek
