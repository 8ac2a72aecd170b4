// A sound device on alsa-lib: a thread per open device does the blocking
// reads or writes of the queued buffers and hands each finished buffer back
// to the main thread through the Qt event loop.
#pragma once

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/SoundDevice.h"

typedef struct _snd_pcm snd_pcm_t;

namespace olvek {

// Which PCM to open, read at every open.
struct PcmTarget {
  std::string name;        // empty: no device (the open fails)
  std::string configText;  // when set, the PCM is defined by this ALSA configuration
};

// The PCM for the sound-card setting: 1 and 2 the "default" PCM, 3 to 6
// cards 0 to 3; a non-empty `deviceName` overrides it.
std::string AlsaPcmNameForSetting(int soundCard, const std::string& deviceName);

class AlsaSoundDevice : public SoundDevice {
 public:
  AlsaSoundDevice(SoundDirection direction, std::function<PcmTarget()> spec);
  ~AlsaSoundDevice() override;

  bool Present() override;
  FormatAnswer QueryFormat(int rate) override;
  bool Open(int rate, SoundDeviceListener* listener) override;
  bool Start() override;
  bool AddBuffer(std::unique_ptr<SoundBuffer> buffer) override;
  void Close() override;
  void Abort() override;
  bool IsOpen() const override { return m_Pcm != nullptr; }

  // Over- and underruns recovered since the device was made.
  uint64_t Xruns() const { return m_Xruns.load(); }

 private:
  int OpenPcm(const PcmTarget& spec, snd_pcm_t** pcm, int mode) const;
  void Run(uint64_t generation);
  // Moves the whole buffer; false on an error that recovery cannot mend.
  bool Transfer(SoundBuffer& buffer);
  void StopThread();
  void Deliver(uint64_t generation, std::function<void()> notice);

  SoundDirection m_Direction;
  std::function<PcmTarget()> m_Spec;
  QObject m_Context;  // lives on the main thread; notices are queued to it
  snd_pcm_t* m_Pcm = nullptr;
  SoundDeviceListener* m_Listener = nullptr;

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
};

}  // namespace olvek
