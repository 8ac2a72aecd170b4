/*
 * Turns the stored rig settings into the rig's configuration, picking the serial port by keying
 * method and turning stored integers into flags and enums.
 */
#include "gateway/RigSetup.h"

#include <algorithm>

#include "platform/AlsaSoundDevice.h"

namespace olvek {

RigConfig RigConfigFor(const RigSettings& rig, int squelchSettlingMs) {
  RigConfig config;
  config.method = rig.keyingMethod;
  const auto method = static_cast<KeyingMethod>(rig.keyingMethod);
  // Ilink and Harkel have ports of their own; every other method uses keyingPort.
  const int port = method == KeyingMethod::Ilink    ? rig.ilinkPort
                   : method == KeyingMethod::Harkel ? rig.harkelPort
                                                    : rig.keyingPort;
  config.keyingDevice = SerialDeviceFor(rig, port);
  // Only 1 selects DTR; 0 or any other value gives RTS.
  config.line = rig.keyingLine == 1 ? KeyingLine::Dtr : KeyingLine::Rts;
  config.reversed = rig.keyingReversed != 0;
  // A line outside 0 to 5, such as 6 or -1, becomes None.
  config.squelchLine = rig.squelchLine >= 0 && rig.squelchLine <= 5 ? static_cast<SquelchLine>(rig.squelchLine)
                                                                     : SquelchLine::None;
  config.cat = {rig.catModel, rig.catDevice, rig.catSpeed, false};
  config.hid = {rig.hidDevice, AlsaPcmNameForSetting(rig.soundCard, rig.soundDevice), rig.hidPttPin, rig.hidCosBit,
                rig.hidCosReversed != 0};
  config.gpio = {rig.gpioChip, rig.gpioPtt, rig.gpioPttReversed != 0, rig.gpioCos, rig.gpioCosReversed != 0};
  config.squelchReversed = rig.squelchReversed != 0;
  config.harkel = {rig.harkelDigitalSquelch != 0, rig.harkelDigitalSquelchActive != 0, rig.harkelSquelchLevel,
                   std::max(0, squelchSettlingMs)};
  return config;
}

}  // namespace olvek
