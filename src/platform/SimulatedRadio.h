// A radio that exists only in files, for demos, tests and stations without
// a radio at hand. Capture plays a WAV file (or silence) as the receiver;
// playback records what the transmitter would send into a WAV file. Both
// keep the pace of a Pacing (real time for the program, a clock the test
// moves in tests), notify on the main thread and open at 8000 Hz only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundDevice.h"
#include "core/Clock.h"
#include "core/ElapsedTimer.h"
#include "platform/GrowingWavWriter.h"

namespace olvek {

using LogSink = std::function<void(const std::string&)>;

// A one-shot timer on its Pacing's clock.
class PaceTimer {
 public:
  virtual ~PaceTimer() = default;
  // The tick runs once, `ms` from now; a pending one is replaced.
  virtual void Start(uint32_t ms) = 0;
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
};

// Where the simulated radio's time comes from: the clock its buffers are
// timed on and the timers that complete them.
class Pacing {
 public:
  virtual ~Pacing() = default;
  virtual const Clock& Time() const = 0;
  // `tick` runs on the main thread.
  virtual std::unique_ptr<PaceTimer> MakeTimer(std::function<void()> tick) = 0;
};

// The program's pacing: Qt timers on the steady clock.
class RealTimePacing : public Pacing {
 public:
  const Clock& Time() const override { return SteadyClock::Instance(); }
  std::unique_ptr<PaceTimer> MakeTimer(std::function<void()> tick) override;
  // It holds nothing, so one serves every device.
  static Pacing& Instance();
};

// Shared pacing: a buffer completes every (its samples / rate) seconds on
// the clock, measured from the start so that timer jitter does not add up.
class PacedDevice : public SoundDevice {
 public:
  explicit PacedDevice(Pacing& pacing);
  ~PacedDevice() override;

  FormatAnswer QueryFormat(int rate) override;
  Status Open(int rate, SoundDeviceListener* listener) override;
  Status Start() override;
  bool AddBuffer(std::unique_ptr<SoundBuffer> buffer) override;
  void Close() override;
  void Abort() override;
  bool IsOpen() const override { return m_Open; }
  bool Present() override { return true; }

 protected:
  // Fills (capture) or consumes (playback) one buffer as it completes.
  virtual void Process(SoundBuffer& buffer) = 0;
  virtual void Opened() {}
  virtual void Closed() {}

 private:
  void Tick();
  void Schedule();
  // Milliseconds since the start, counted on in 64 bits across the
  // clock's 32-bit wrap.
  int64_t Elapsed();

  const Clock& m_Clock;
  std::unique_ptr<PaceTimer> m_Timer;
  int64_t m_ElapsedMs = 0;
  uint32_t m_SeenMs = 0;
  int64_t m_SamplesDone = 0;
  bool m_Open = false;
  bool m_Running = false;
  bool m_Closing = false;
  SoundDeviceListener* m_Listener = nullptr;
  std::deque<std::unique_ptr<SoundBuffer>> m_Queue;
};

class SimulatedCapture : public PacedDevice {
 public:
  // An empty path captures silence. `loop` repeats the file; otherwise it
  // plays once and silence follows.
  SimulatedCapture(std::string wavPath, bool loop, LogSink log, Pacing& pacing = RealTimePacing::Instance());
  // False when the file cannot be loaded (it is said in the log).
  bool Load();

 protected:
  void Process(SoundBuffer& buffer) override;

 private:
  std::string m_Path;
  bool m_Loop;
  LogSink m_Log;
  std::vector<int16_t> m_Source;
  size_t m_Next = 0;
};

class SimulatedPlayback : public PacedDevice {
 public:
  // An empty path records nothing; the keyed intervals still go to the log.
  SimulatedPlayback(std::string wavPath, LogSink log, Pacing& pacing = RealTimePacing::Instance());
  bool OpenRecording();

 protected:
  void Process(SoundBuffer& buffer) override;
  void Opened() override;
  void Closed() override;

 private:
  std::string m_Path;
  LogSink m_Log;
  GrowingWavWriter m_Writer;
  ElapsedTimer m_KeyedSince;
};

}  // namespace olvek
