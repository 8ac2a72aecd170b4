#include "audio/VoiceFilters.h"

#include <cmath>

namespace olvek {
namespace {

constexpr double kEmphasisCornerHz = 300;
constexpr double kVoiceTopHz = 3000;
constexpr double kReferenceHz = 1000;

// The bilinear transform squeezes the slope toward half the sample rate
// (at 8000 Hz it would be 6 dB too steep at 3 kHz). A zero above the voice
// band, placed so that the response at 3 kHz is the analog one, gives the
// slope back; at rates where the squeeze is small no zero is needed (0).
double EmphasisZeroHz(int rate) {
  const double corner = std::tan(M_PI * kEmphasisCornerHz / rate);
  const double top = std::tan(M_PI * kVoiceTopHz / rate) / corner;
  const double ratio = kVoiceTopHz / kEmphasisCornerHz;
  const double excess = (1 + top * top) / (1 + ratio * ratio) - 1;
  return excess > 0 ? kEmphasisCornerHz * top / std::sqrt(excess) : 0;
}

}  // namespace

IirFilter VoiceHighPass(int rate) { return IirFilter::Elliptic(IirFilter::Band::HighPass, 6, 330, rate, 0.5f, 50); }

IirFilter Deemphasis(int rate) {
  return IirFilter::FirstOrder(kEmphasisCornerHz, EmphasisZeroHz(rate), rate, kReferenceHz);
}

IirFilter Preemphasis(int rate) {
  return IirFilter::FirstOrder(kEmphasisCornerHz, EmphasisZeroHz(rate), rate, kReferenceHz, true);
}

IirFilter ToneBandLowPass(int rate) { return IirFilter::Elliptic(IirFilter::Band::LowPass, 6, 270, rate, 0.5f, 50); }

}  // namespace olvek
