// The receiver's audio as it comes off the sound card (8000 Hz, before any
// filter), for what listens to it beside the path to the room: the tone
// squelch. The layer that captures publishes it; a part of the rig listens
// without knowing the sound engine. All on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>

namespace olvek {

class AudioTap {
 public:
  struct Listener {
    std::function<void(std::span<const int16_t> samples)> heard;
    // Capture has ended (the card plays, or is gone): what comes next is
    // another stretch of audio.
    std::function<void()> ended;
  };

  // A listener hears the tap while its Listening lives; either may go first.
  class Listening {
   public:
    Listening() = default;
    Listening(std::weak_ptr<AudioTap*> tap, int id) : m_Tap(std::move(tap)), m_Id(id) {}
    Listening(Listening&& other) noexcept { *this = std::move(other); }
    Listening& operator=(Listening&& other) noexcept {
      End();
      m_Tap = std::move(other.m_Tap);
      m_Id = other.m_Id;
      other.m_Tap.reset();
      return *this;
    }
    ~Listening() { End(); }
    void End() {
      if (auto tap = m_Tap.lock()) (*tap)->m_Listeners.erase(m_Id);
      m_Tap.reset();
    }

   private:
    std::weak_ptr<AudioTap*> m_Tap;
    int m_Id = 0;
  };

  AudioTap() = default;
  AudioTap(const AudioTap&) = delete;
  AudioTap& operator=(const AudioTap&) = delete;

  [[nodiscard]] Listening Listen(Listener listener) {
    const int id = m_NextId++;
    m_Listeners.emplace(id, std::move(listener));
    return Listening(m_Self, id);
  }
  // A listener may end its own listening while it is told.
  void Heard(std::span<const int16_t> samples) const {
    for (auto it = m_Listeners.begin(); it != m_Listeners.end();) {
      const auto next = std::next(it);
      if (it->second.heard) it->second.heard(samples);
      it = next;
    }
  }
  void Ended() const {
    for (auto it = m_Listeners.begin(); it != m_Listeners.end();) {
      const auto next = std::next(it);
      if (it->second.ended) it->second.ended();
      it = next;
    }
  }

 private:
  std::map<int, Listener> m_Listeners;
  int m_NextId = 1;
  std::shared_ptr<AudioTap*> m_Self = std::make_shared<AudioTap*>(this);
};

}  // namespace olvek
