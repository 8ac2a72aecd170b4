/*
 * Wraps one liquid-dsp oscillator whose phase persists between AddTo calls. Consecutive blocks
 * therefore continue one sine wave without a discontinuity.
 */
#include "audio/ToneGenerator.h"

#include <complex>
#include <liquid/liquid.h>

#include <cmath>

namespace olvek {

void ToneGenerator::Destroy::operator()(nco_crcf_s* oscillator) const { nco_crcf_destroy(oscillator); }

ToneGenerator::ToneGenerator(double hz, float amplitude, int rate)
    : m_Oscillator(nco_crcf_create(LIQUID_VCO)), m_Amplitude(amplitude) {
  // liquid wants radians per sample, so 100 Hz at 8000 Hz is about 0.0785.
  nco_crcf_set_frequency(m_Oscillator.get(), static_cast<float>(2.0 * M_PI * hz / rate));
}

ToneGenerator::ToneGenerator(ToneGenerator&&) noexcept = default;
ToneGenerator& ToneGenerator::operator=(ToneGenerator&&) noexcept = default;
ToneGenerator::~ToneGenerator() = default;

void ToneGenerator::AddTo(std::span<float> samples) {
  for (float& sample : samples) {
    sample += m_Amplitude * nco_crcf_sin(m_Oscillator.get());
    nco_crcf_step(m_Oscillator.get());
  }
}

}  // namespace olvek
