#include "gateway/RigSetup.h"

#include <algorithm>

namespace olvek {

RigConfig RigConfigFor(const RigSettings& rig, int squelchSettlingMs) {
  RigConfig config;
  config.method = rig.keyingMethod;
  const auto method = static_cast<KeyingMethod>(rig.keyingMethod);
  const int port = method == KeyingMethod::Ilink    ? rig.ilinkPort
                   : method == KeyingMethod::Harkel ? rig.harkelPort
                                                    : rig.keyingPort;
  config.keyingDevice = SerialDeviceFor(rig, port);
  config.line = rig.keyingLine == 1 ? KeyingLine::Dtr : KeyingLine::Rts;
  config.reversed = rig.keyingReversed != 0;
  config.squelchLine = rig.squelchLine == 1 ? SquelchLine::Cts : rig.squelchLine == 2 ? SquelchLine::Dsr : SquelchLine::None;
  config.squelchReversed = rig.squelchReversed != 0;
  config.harkel = {rig.harkelDigitalSquelch != 0, rig.harkelDigitalSquelchActive != 0, rig.harkelSquelchLevel,
                   std::max(0, squelchSettlingMs)};
  return config;
}

}  // namespace olvek
