// A mixer control held in memory, for the faders' and the level control's tests.
#pragma once

#include <functional>
#include <vector>

#include "audio/MixerControl.h"

namespace olvek::test {

// What the card's control holds; it outlives the control the fader owns.
struct MixerState {
  std::vector<long> values;
  std::vector<std::vector<long>> writes;
  std::function<void()> changed;

  // Another program sets the control.
  void ChangeOutside(std::vector<long> set) {
    values = std::move(set);
    if (changed) changed();
  }
};

class FakeMixerControl : public MixerControl {
 public:
  FakeMixerControl(MixerState& state, int channels, long minimum, long maximum, long steps)
      : m_State(state), m_Channels(channels), m_Minimum(minimum), m_Maximum(maximum), m_Steps(steps) {}

  int Channels() const override { return m_Channels; }
  long Minimum() const override { return m_Minimum; }
  long Maximum() const override { return m_Maximum; }
  long StepCount() const override { return m_Steps; }
  Result<std::vector<long>> Read() override { return m_State.values; }
  Status Write(const std::vector<long>& values) override {
    m_State.writes.push_back(values);
    m_State.values = values;
    return {};
  }
  void SetChangeHandler(std::function<void()> changed) override { m_State.changed = std::move(changed); }

 private:
  MixerState& m_State;
  int m_Channels;
  long m_Minimum;
  long m_Maximum;
  long m_Steps;
};

}  // namespace olvek::test
