#include "audio/IirFilter.h"

#include <complex>
// liquid.h takes std::complex for its complex type once <complex> is in.
#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace olvek {

IirFilter IirFilter::Elliptic(Band band, unsigned order, double edgeHz, int rate, float rippleDb, float stopDb) {
  const auto type = band == Band::LowPass ? LIQUID_IIRDES_LOWPASS : LIQUID_IIRDES_HIGHPASS;
  const unsigned count = (order + 1) / 2;
  std::vector<float> b(3 * count), a(3 * count);
  if (liquid_iirdes(LIQUID_IIRDES_ELLIP, type, LIQUID_IIRDES_SOS, order, static_cast<float>(edgeHz / rate), 0.0f,
                    rippleDb, stopDb, b.data(), a.data()) != LIQUID_OK)
    throw std::invalid_argument("filter design failed");
  std::vector<Section> sections;
  for (unsigned k = 0; k < count; ++k) {
    const float* bk = &b[3 * k];
    const float* ak = &a[3 * k];
    sections.push_back({bk[0] / ak[0], bk[1] / ak[0], bk[2] / ak[0], ak[1] / ak[0], ak[2] / ak[0]});
  }
  return IirFilter(std::move(sections), rate);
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
  IirFilter filter({{b[0] / a[0], b[1] / a[0], 0.0f, a[1] / a[0], 0.0f}}, rate);
  const float scale = std::pow(10.0f, -filter.ResponseDb(unityHz) / 20.0f);
  filter.m_Sections[0].b0 *= scale;
  filter.m_Sections[0].b1 *= scale;
  return filter;
}

namespace {

// Sample by sample through every section: each section waits only for the
// one before it, so the processor overlaps them across samples. With the
// count known here the states stay in registers. The states are carried
// in a form where each waits on the last only through one product and one
// sum (z1' = (b1 - a1 b0) v + z2 - a1 z1, z2' = (b2 - a2 b0) v - a2 z1,
// y = b0 v + z1: the same filter), which is what bounds the speed.
template <size_t Count, typename Section>
void RunSections(std::span<Section> sections, std::span<float> samples) {
  struct Running {
    float b0, c1, c2, a1, a2, z1, z2;
  };
  std::array<Running, Count> s;
  for (size_t k = 0; k < Count; ++k) {
    const Section& from = sections[k];
    s[k] = {from.b0, from.b1 - from.a1 * from.b0, from.b2 - from.a2 * from.b0, from.a1, from.a2, from.z1, from.z2};
  }
  for (float& x : samples) {
    float v = x;
    for (size_t k = 0; k < Count; ++k) {
      const float y = s[k].b0 * v + s[k].z1;
      const float z1 = (s[k].c1 * v + s[k].z2) - s[k].a1 * s[k].z1;
      s[k].z2 = s[k].c2 * v - s[k].a2 * s[k].z1;
      s[k].z1 = z1;
      v = y;
    }
    x = v;
  }
  for (size_t k = 0; k < Count; ++k) {
    sections[k].z1 = s[k].z1;
    sections[k].z2 = s[k].z2;
  }
}

// Four sections at a time at most.
template <typename Section>
void RunUpToFour(std::span<Section> sections, std::span<float> samples) {
  switch (sections.size()) {
    case 1: return RunSections<1>(sections, samples);
    case 2: return RunSections<2>(sections, samples);
    case 3: return RunSections<3>(sections, samples);
    default: return RunSections<4>(sections, samples);
  }
}

}  // namespace

void IirFilter::Process(std::span<float> samples) {
  std::span<Section> sections(m_Sections);
  for (size_t at = 0; at < sections.size(); at += 4)
    RunUpToFour(sections.subspan(at, std::min<size_t>(4, sections.size() - at)), samples);
}

IirFilter IirFilter::Then(const IirFilter& next) const {
  IirFilter both = *this;
  both.m_Sections.insert(both.m_Sections.end(), next.m_Sections.begin(), next.m_Sections.end());
  return both;
}

float IirFilter::ResponseDb(double hz) const {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / m_Rate);  // z^-1
  std::complex<double> h = 1.0;
  for (const Section& s : m_Sections)
    h *= (static_cast<double>(s.b0) + static_cast<double>(s.b1) * z1 + static_cast<double>(s.b2) * z1 * z1) /
         (1.0 + static_cast<double>(s.a1) * z1 + static_cast<double>(s.a2) * z1 * z1);
  return static_cast<float>(20.0 * std::log10(std::max(std::abs(h), 1e-10)));
}

}  // namespace olvek
