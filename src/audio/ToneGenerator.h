// A continuous sine (liquid-dsp's oscillator) added under audio, its phase
// running on from block to block: the transmitted sub-audible tone.
#pragma once

#include <memory>
#include <span>

struct nco_crcf_s;

namespace olvek {

class ToneGenerator {
 public:
  // `amplitude` as a fraction of full scale.
  ToneGenerator(double hz, float amplitude, int rate);
  ToneGenerator(ToneGenerator&&) noexcept;
  ToneGenerator& operator=(ToneGenerator&&) noexcept;
  ~ToneGenerator();

  void AddTo(std::span<float> samples);
  float Amplitude() const { return m_Amplitude; }

 private:
  struct Destroy {
    void operator()(nco_crcf_s* oscillator) const;
  };
  std::unique_ptr<nco_crcf_s, Destroy> m_Oscillator;
  float m_Amplitude;
};

}  // namespace olvek
