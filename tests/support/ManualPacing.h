// The simulated radio on a ManualClock: buffers complete only as the test
// moves the clock on, each at its own moment, so a recording plays through
// the engine or the whole gateway far faster than real time while every
// part sees the same time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Clock.h"
#include "platform/SimulatedRadio.h"

namespace olvek::test {

class ManualPacing : public Pacing {
 public:
  explicit ManualPacing(ManualClock& clock) : m_Clock(clock) {}
  ManualPacing(const ManualPacing&) = delete;
  ManualPacing& operator=(const ManualPacing&) = delete;

  const Clock& Time() const override { return m_Clock; }
  std::unique_ptr<PaceTimer> MakeTimer(std::function<void()> tick) override {
    return std::make_unique<Timer>(*this, std::move(tick));
  }

  // Moves the clock on by `ms`. Every tick due on the way runs with the
  // clock at its due time, in the order they fall due (ties in the order
  // they were started); ticks they start run too when due in time.
  void Advance(uint32_t ms) {
    uint32_t left = ms;
    while (Timer* next = NextDue(left)) {
      const uint32_t wait = Wait(*next);
      m_Clock.Advance(wait);
      left -= wait;
      next->m_Active = false;
      next->m_Tick();
    }
    m_Clock.Advance(left);
  }

 private:
  class Timer : public PaceTimer {
   public:
    Timer(ManualPacing& pacing, std::function<void()> tick) : m_Pacing(pacing), m_Tick(std::move(tick)) {
      m_Pacing.m_Timers.push_back(this);
    }
    ~Timer() override {
      auto& timers = m_Pacing.m_Timers;
      timers.erase(std::find(timers.begin(), timers.end(), this));
    }
    void Start(uint32_t ms) override {
      m_DueMs = m_Pacing.m_Clock.NowMs() + ms;
      m_Order = ++m_Pacing.m_Starts;
      m_Active = true;
    }
    void Stop() override { m_Active = false; }
    bool IsActive() const override { return m_Active; }

    ManualPacing& m_Pacing;
    std::function<void()> m_Tick;
    uint32_t m_DueMs = 0;
    uint64_t m_Order = 0;
    bool m_Active = false;
  };

  // How long until `timer` is due; one the clock has passed by other means is due now.
  uint32_t Wait(const Timer& timer) const {
    return static_cast<uint32_t>(std::max<int32_t>(0, static_cast<int32_t>(timer.m_DueMs - m_Clock.NowMs())));
  }
  Timer* NextDue(uint32_t withinMs) const {
    Timer* next = nullptr;
    for (Timer* timer : m_Timers) {
      if (!timer->m_Active || Wait(*timer) > withinMs) continue;
      if (!next || Wait(*timer) < Wait(*next) || (Wait(*timer) == Wait(*next) && timer->m_Order < next->m_Order))
        next = timer;
    }
    return next;
  }

  ManualClock& m_Clock;
  std::vector<Timer*> m_Timers;
  uint64_t m_Starts = 0;
};

}  // namespace olvek::test
