// A recursive filter in second-order sections, designed by liquid-dsp and
// run here over blocks of float samples (a plain transposed direct form:
// liquid's own per-sample call costs several times as much); it keeps its
// state from block to block.
#pragma once

#include <span>
#include <vector>

namespace olvek {

class IirFilter {
 public:
  enum class Band { LowPass, HighPass };

  // An elliptic filter: `edgeHz` is the end of its pass band, which ripples
  // by at most `rippleDb`; its stop band lies `stopDb` or more below.
  static IirFilter Elliptic(Band band, unsigned order, double edgeHz, int rate, float rippleDb, float stopDb);
  // A first-order filter from its analog pole and zero (Hz; a zero of 0
  // means none), by the bilinear transform warped to hold the pole's
  // frequency, scaled to unity gain at `unityHz`. `inverted` gives its
  // exact inverse instead (the pole becomes the zero).
  static IirFilter FirstOrder(double poleHz, double zeroHz, int rate, double unityHz, bool inverted = false);

  // This filter followed by `next` (at the same rate), as one.
  IirFilter Then(const IirFilter& next) const;

  // In place.
  void Process(std::span<float> samples);
  // The gain at `hz` in dB, from the filter's coefficients.
  float ResponseDb(double hz) const;

 private:
  struct Section {
    float b0, b1, b2, a1, a2;  // a0 is 1
    float z1 = 0, z2 = 0;
  };
  IirFilter(std::vector<Section> sections, int rate) : m_Sections(std::move(sections)), m_Rate(rate) {}

  std::vector<Section> m_Sections;
  int m_Rate;
};

}  // namespace olvek
