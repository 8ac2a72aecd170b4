// The state as the page's JSON, kept ready: built again only after a change
// that the page shows, or once the times it counts (how long keyed, how
// long ago) are a second old, never once per request. It also tells apart a
// change the page would see from one it would not, so that the live
// streams speak only when something they show has changed.
#pragma once

#include <QByteArray>

#include <cstdint>

#include "gateway/GatewayState.h"
#include "web/ActivityLog.h"

namespace olvek {

class StatusSnapshot {
 public:
  // The aspects of the state that the page shows.
  static constexpr unsigned kShownAspects = kAspectLink | kAspectRoom | kAspectRadio | kAspectLevels | kAspectLog |
                                            kAspectControls;
  // How old the counted times may be.
  static constexpr uint32_t kTimesMs = 1000;

  StatusSnapshot(const GatewayState& state, const ActivityLog& activity) : m_State(state), m_Activity(activity) {}

  // The state changed in these aspects.
  void Changed(unsigned aspects) {
    if (aspects & kShownAspects) m_Stale = true;
  }
  // The JSON as /api/status gives it.
  const QByteArray& Text();
  // Counts how often the JSON was built, for a test or a benchmark.
  uint64_t Builds() const { return m_Builds; }
  // Whether what the page shows differs from what it showed at the last
  // call, the times it counts on by itself aside.
  bool ShownChanged();

 private:
  void Build();

  const GatewayState& m_State;
  const ActivityLog& m_Activity;
  QByteArray m_Text;
  QByteArray m_Shown;      // the JSON without its counted times
  QByteArray m_LastShown;  // as ShownChanged last saw it
  bool m_Stale = true;
  uint32_t m_BuiltAtMs = 0;
  uint64_t m_Builds = 0;
};

}  // namespace olvek
