/*
 * Keeps the 50 standard tones in one fixed table and answers each query by a linear pass over it,
 * taking any two values less than kSameTone apart as the same tone.
 */
#include "audio/CtcssTones.h"

#include <cmath>
#include <limits>

namespace olvek {
namespace {

constexpr double kTones[] = {67.0,  69.3,  71.9,  74.4,  77.0,  79.7,  82.5,  85.4,  88.5,  91.5,
                             94.8,  97.4,  100.0, 103.5, 107.2, 110.9, 114.8, 118.8, 123.0, 127.3,
                             131.8, 136.5, 141.3, 146.2, 151.4, 156.7, 159.8, 162.2, 165.5, 167.9,
                             171.3, 173.8, 177.3, 179.9, 183.5, 186.2, 189.9, 192.8, 196.6, 199.5,
                             203.5, 206.5, 210.7, 218.1, 225.7, 229.1, 233.6, 241.8, 250.3, 254.1};
static_assert(std::size(kTones) == 50);

// Under half the tenth of a hertz the tones are written to, and far below the smallest gap between
// entries, so at most one entry matches any value.
constexpr double kSameTone = 0.05;

}  // namespace

std::span<const double> StandardCtcssTones() { return kTones; }

bool IsStandardCtcssTone(double hz) {
  for (double tone : kTones)
    if (std::fabs(tone - hz) < kSameTone) return true;
  return false;
}

bool IsStandardCtcssToneOrNone(double hz) { return hz == 0 || IsStandardCtcssTone(hz); }

double NearestOtherTone(double hz) {
  double nearest = std::numeric_limits<double>::max();
  for (double tone : kTones)
    if (std::fabs(tone - hz) >= kSameTone) nearest = std::min(nearest, std::fabs(tone - hz));
  return nearest;
}

}  // namespace olvek
