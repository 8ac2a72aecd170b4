/*
 * Lowers the capture volume while the input is too loud. The observer and SetControl call Follow,
 * which starts the timer while Due holds and stops it otherwise, so Tick fires only while there is
 * work. Each Tick reads all channels, scales them by one factor toward the mixer's minimum and
 * writes them back; a failed read or write is traced, and the next tick tries again.
 */
#include "gateway/AutoLevel.h"

#include <algorithm>
#include <cstdint>

#include "core/Trace.h"

namespace olvek {

int LitSegments(int level) {
  constexpr int kSegments = 10;
  constexpr int64_t kFullScale = 32768;
  // The 64-bit product keeps large levels from overflowing, and the clamp keeps any level in
  // 0..10. Due needs nine lit: 29492 gives 294920 / 32768 = 9, while 29491 gives 8.
  return std::clamp(static_cast<int>(static_cast<int64_t>(level) * kSegments / kFullScale), 0, kSegments);
}

AutoLevel::AutoLevel(const GatewayState& state, int tickMs) : m_State(state) {
  m_Timer.setInterval(tickMs);
  QObject::connect(&m_Timer, &QTimer::timeout, &m_Context, [this] { Tick(); });
  m_Observation = m_State.Observe([this](const GatewayStatus&, unsigned aspects) {
    if (aspects & (kAspectLevels | kAspectControls)) Follow();
  });
}

void AutoLevel::SetControl(std::unique_ptr<MixerControl> control) {
  m_Control = std::move(control);
  Follow();
}

bool AutoLevel::Due() const {
  const GatewayStatus& status = m_State.Status();
  return m_Control && status.settings.autoLevel != 0 && LitSegments(status.inputLevel) > 8;
}

void AutoLevel::Follow() {
  // Returns when the timer already matches, so a running timer is not restarted on every state
  // change.
  if (Due() == m_Timer.isActive()) return;
  if (Due())
    m_Timer.start();
  else
    m_Timer.stop();
}

void AutoLevel::Tick() {
  if (!Due()) return;
  const long steps = m_Control->StepCount();
  const long range = m_Control->Maximum() - m_Control->Minimum();
  // A range smaller than the step count makes the step zero, and the division by it below would
  // fail.
  if (steps <= 0 || range <= 0 || range / steps == 0) return;
  auto read = m_Control->Read();
  if (!read || read.Value().empty()) {
    OLVEK_TRACE("AutoLevel: reading the mixer failed: %s\n", read ? "no channels" : read.Reason().c_str());
    return;
  }
  std::vector<long> values = std::move(read).Value();
  const long minimum = m_Control->Minimum();
  const long step = range / steps;
  const long louder = *std::max_element(values.begin(), values.end()) - minimum;
  // In steps above the minimum; a twentieth of what is left goes.
  const long position = louder / step;
  // E.g. minimum 0, range 65536 and 100 steps give a step of 655; a loudest channel at 40000 is
  // position 61 and is lowered to 58 × 655 = 37990.
  const long lowered = (position - position / 20) * step;
  if (lowered >= louder || louder <= 0) return;
  // Both channels alike, so that the balance stays.
  for (long& value : values) value = minimum + (value - minimum) * lowered / louder;
  if (const Status written = m_Control->Write(values); !written)
    OLVEK_TRACE("AutoLevel: writing the mixer failed: %s\n", written.Reason().c_str());
}

}  // namespace olvek
