// A sound device on alsa-lib: a thread per open device does the blocking
// reads or writes of the queued buffers and hands each finished buffer back
// to the main thread through the Qt event loop.
#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace olvek {

// Which PCM to open, read at every open.
struct PcmTarget {
  std::string name;        // empty: no device (the open fails)
  std::string configText;  // when set, the PCM is defined by this ALSA configuration
};

// Whether a read or write error that snd_pcm_recover could not mend
// means the device has gone: unplugged, or its sound server ended.
bool AlsaErrorMeansLost(int err);

// The PCM for the sound-card setting: 1 and 2 the "default" PCM, 3 to 6
// cards 0 to 3; a non-empty `deviceName` overrides it.
std::string AlsaPcmNameForSetting(int soundCard, const std::string& deviceName);

// A sound device as ALSA reports it: the name to open, and how people know it.
struct AlsaDeviceName {
  std::string name;
  std::string description;
};
// The cards, as "hw:N" with the card's long name.
std::vector<AlsaDeviceName> AlsaCards();
// The PCMs ALSA's configuration and the cards define, with their
// descriptions on one line.
std::vector<AlsaDeviceName> AlsaPcms();

// Playback buffers handed to ALSA and not yet heard, in order. A buffer is
// done when the device has played its last frame, not when ALSA took it
// into its ring, so that the squelch settling time counts from the end of
// the audio on the air.
class PendingPlayback {
 public:
  void Written(std::unique_ptr<SoundBuffer> buffer, uint64_t frames);
  // The buffers played by now, given the device's delay: the frames written
  // but not yet heard.
  std::vector<std::unique_ptr<SoundBuffer>> Played(int64_t delayFrames);
  // Frames until the oldest pending buffer has been played; 0 when none is.
  uint64_t FramesToNext(int64_t delayFrames) const;
  bool Empty() const { return m_Pending.empty(); }
  // The oldest buffer, taken as heard, once the device has shown no progress
  // on it for longer than it takes to play plus kOverdueSlackMs: a sound
  // server's stream that ran dry reports the same delay for good, and
  // waiting on it would hold the output, and the transmitter, for ever.
  std::unique_ptr<SoundBuffer> TakeOverdue(int64_t delayFrames, int rate, std::chrono::steady_clock::time_point now);
  static constexpr int kOverdueSlackMs = 500;

 private:
  struct Entry {
    std::unique_ptr<SoundBuffer> buffer;
    uint64_t endFrame;
  };
  uint64_t PlayedFrames(int64_t delayFrames) const;

  std::deque<Entry> m_Pending;
  uint64_t m_Written = 0;
  uint64_t m_WatchedEnd = 0;  // the oldest buffer's end when its wait began
  std::chrono::steady_clock::time_point m_HeardBy;
};

class AlsaSoundDevice : public SoundDevice {
 public:
  AlsaSoundDevice(SoundDirection direction, std::function<PcmTarget()> target);
  ~AlsaSoundDevice() override;

  bool Present() override;
  FormatAnswer QueryFormat(int rate) override;
  Status Open(int rate, SoundDeviceListener* listener) override;
  Status Start() override;
  bool AddBuffer(std::unique_ptr<SoundBuffer> buffer) override;
  void Close() override;
  void Abort() override;
  bool IsOpen() const override { return m_Pcm != nullptr; }
  // The PCM's name, as configured.
  std::string Name() const override { return m_Target().name; }

  // Over- and underruns recovered since the device was made.
  uint64_t Xruns() const { return m_Xruns.load(); }

 private:
  int OpenPcm(const PcmTarget& target, snd_pcm_t** pcm, int mode) const;
  void Run(uint64_t generation);
  // Waits for work; returns none when the thread is to end or closes.
  // `stalled`: while closing, the device stopped playing what it had.
  std::unique_ptr<SoundBuffer> NextBuffer(PendingPlayback& pending, int rate, bool& quit, bool& stalled,
                                          uint64_t generation);
  void DeliverPlayed(PendingPlayback& pending, uint64_t generation, bool all);
  void DeliverDone(uint64_t generation, std::unique_ptr<SoundBuffer> buffer);
  enum class TransferResult { Done, Failed, Lost };
  // Moves the whole buffer; `error` holds what failed it.
  TransferResult Transfer(SoundBuffer& buffer, int& error);
  void StopThread();
  void Deliver(uint64_t generation, std::function<void()> notice);

  SoundDirection m_Direction;
  std::function<PcmTarget()> m_Target;
  QObject m_Context;  // lives on the main thread; notices are queued to it
  snd_pcm_t* m_Pcm = nullptr;
  SoundDeviceListener* m_Listener = nullptr;
  int m_Rate = 8000;

  std::mutex m_Lock;
  std::condition_variable m_Wake;
  std::deque<std::unique_ptr<SoundBuffer>> m_Queue;
  bool m_Closing = false;
  bool m_Quit = false;
  std::thread m_Thread;
  // Notices of an earlier open are dropped.
  std::atomic<uint64_t> m_Generation{0};
  std::atomic<uint64_t> m_Xruns{0};
  bool m_FailureTraced = false;
  bool m_StallTraced = false;
  std::string m_OpenError;
  bool m_OpenedBefore = false;
};

}  // namespace olvek
