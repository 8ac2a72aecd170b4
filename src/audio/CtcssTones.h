// The 50 standard sub-audible (CTCSS) tones of the EIA/TIA list, in Hz.
#pragma once

#include <span>

namespace olvek {

std::span<const double> StandardCtcssTones();
// Whether `hz` names a standard tone (to the tenth of a hertz they are
// written with).
bool IsStandardCtcssTone(double hz);
// 0 (no tone) or a standard tone: what a setting that names a tone holds.
bool IsStandardCtcssToneOrNone(double hz);
// The distance in Hz from a standard tone to the nearest other one.
double NearestOtherTone(double hz);

}  // namespace olvek
