// The receiver's audio as it comes off the sound card (8000 Hz, before any
// filter), for what listens to it beside the path to the room: the tone
// squelch. The layer that captures publishes it; a part of the rig listens
// without knowing the sound engine. All on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "core/Registrations.h"

namespace olvek {

class AudioTap {
 public:
  struct Listener {
    std::function<void(std::span<const int16_t> samples)> heard;
    // Capture has ended (the card plays, or is gone): what comes next is
    // another stretch of audio.
    std::function<void()> ended;
  };
  // A listener hears the tap while its Listening lives.
  using Listening = Registrations<Listener>::Handle;

  [[nodiscard]] Listening Listen(Listener listener) { return m_Listeners.Add(std::move(listener)); }
  void Heard(std::span<const int16_t> samples) const {
    m_Listeners.ForEach([&](const Listener& listener) {
      if (listener.heard) listener.heard(samples);
    });
  }
  void Ended() const {
    m_Listeners.ForEach([](const Listener& listener) {
      if (listener.ended) listener.ended();
    });
  }

 private:
  Registrations<Listener> m_Listeners;
};

}  // namespace olvek
