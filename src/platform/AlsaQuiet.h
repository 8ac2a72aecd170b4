// While an AlsaQuiet lives, alsa-lib's own error lines of this thread go to
// the trace instead of standard error: for probes whose failure is no news
// to the user, such as a card without a mixer.
#pragma once

namespace olvek {

class AlsaQuiet {
 public:
  AlsaQuiet();
  ~AlsaQuiet();
  AlsaQuiet(const AlsaQuiet&) = delete;
  AlsaQuiet& operator=(const AlsaQuiet&) = delete;

 private:
  void* m_Previous;
};

}  // namespace olvek
