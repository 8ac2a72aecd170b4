// A recursive filter in second-order sections, designed by liquid-dsp and
// run over blocks of float samples; it keeps its state from block to block.
#pragma once

#include <memory>
#include <span>

struct iirfilt_rrrf_s;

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

  IirFilter(IirFilter&&) noexcept = default;
  IirFilter& operator=(IirFilter&&) noexcept = default;
  ~IirFilter();

  // In place.
  void Process(std::span<float> samples);
  // The gain at `hz` in dB, from the filter's coefficients.
  float ResponseDb(double hz) const;

 private:
  IirFilter(iirfilt_rrrf_s* filter, int rate);
  struct Destroy {
    void operator()(iirfilt_rrrf_s* filter) const;
  };
  std::unique_ptr<iirfilt_rrrf_s, Destroy> m_Filter;
  int m_Rate;
};

}  // namespace olvek
