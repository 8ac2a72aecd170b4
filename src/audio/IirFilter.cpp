#include "audio/IirFilter.h"

#include <complex>
// liquid.h takes std::complex for its complex type once <complex> is in.
#include <liquid/liquid.h>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace olvek {
namespace {

float ResponseOf(iirfilt_rrrf filter, double hz, int rate) {
  liquid_float_complex h;
  iirfilt_rrrf_freqresponse(filter, static_cast<float>(hz / rate), &h);
  return 20.0f * std::log10(std::max(std::abs(h), 1e-10f));
}

}  // namespace

void IirFilter::Destroy::operator()(iirfilt_rrrf_s* filter) const { iirfilt_rrrf_destroy(filter); }

IirFilter::IirFilter(iirfilt_rrrf_s* filter, int rate) : m_Filter(filter), m_Rate(rate) {
  if (!filter) throw std::invalid_argument("filter design failed");
}

IirFilter::~IirFilter() = default;

IirFilter IirFilter::Elliptic(Band band, unsigned order, double edgeHz, int rate, float rippleDb, float stopDb) {
  const auto type = band == Band::LowPass ? LIQUID_IIRDES_LOWPASS : LIQUID_IIRDES_HIGHPASS;
  return IirFilter(iirfilt_rrrf_create_prototype(LIQUID_IIRDES_ELLIP, type, LIQUID_IIRDES_SOS, order,
                                                 static_cast<float>(edgeHz / rate), 0.0f, rippleDb, stopDb),
                   rate);
}

IirFilter IirFilter::FirstOrder(double poleHz, double zeroHz, int rate, double unityHz, bool inverted) {
  // liquid's analog prototype has its pole at -1 rad/s; the warp maps that
  // to the pole's frequency exactly.
  liquid_float_complex pole(-1.0f, 0.0f);
  liquid_float_complex zero(-static_cast<float>(zeroHz / poleHz), 0.0f);
  const unsigned zeros = zeroHz > 0 ? 1 : 0;
  liquid_float_complex gain(1.0f, 0.0f);  // the scale is set below
  const float warp = iirdes_freqprewarp(LIQUID_IIRDES_LOWPASS, static_cast<float>(poleHz / rate), 0.0f);

  liquid_float_complex digitalZero, digitalPole, digitalGain;
  bilinear_zpkf(&zero, zeros, &pole, 1, gain, warp, &digitalZero, &digitalPole, &digitalGain);
  float b[2], a[2];
  iirdes_dzpk2tff(&digitalZero, &digitalPole, 1, digitalGain, b, a);
  if (inverted) {
    std::swap(b[0], a[0]);
    std::swap(b[1], a[1]);
  }
  iirfilt_rrrf filter = iirfilt_rrrf_create(b, 2, a, 2);
  const float scale = std::pow(10.0f, -ResponseOf(filter, unityHz, rate) / 20.0f);
  b[0] *= scale;
  b[1] *= scale;
  iirfilt_rrrf_destroy(filter);
  return IirFilter(iirfilt_rrrf_create(b, 2, a, 2), rate);
}

void IirFilter::Process(std::span<float> samples) {
  if (samples.empty()) return;
  iirfilt_rrrf_execute_block(m_Filter.get(), samples.data(), static_cast<unsigned>(samples.size()), samples.data());
}

float IirFilter::ResponseDb(double hz) const { return ResponseOf(m_Filter.get(), hz, m_Rate); }

}  // namespace olvek
