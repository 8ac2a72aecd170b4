// A radio that exists only in files, for demos, tests and stations without
// a radio at hand. Capture plays a WAV file (or silence) in real time;
// playback records what the transmitter would send into a WAV file. Both
// are paced by Qt timers on the main thread and open at 8000 Hz only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/SoundDevice.h"
#include "platform/GrowingWavWriter.h"

namespace olvek {

using LogSink = std::function<void(const std::string&)>;

// Shared pacing: a buffer completes every (its samples / rate) seconds of
// wall time, measured from the start so that timer jitter does not add up.
class PacedDevice : public SoundDevice {
 public:
  PacedDevice();
  ~PacedDevice() override;

  FormatAnswer QueryFormat(int rate) override;
  bool Open(int rate, SoundDeviceListener* listener) override;
  bool Start() override;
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

  QObject m_Context;
  QTimer m_Timer;
  QElapsedTimer m_Clock;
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
  SimulatedCapture(std::string wavPath, bool loop, LogSink log);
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
  SimulatedPlayback(std::string wavPath, LogSink log);
  bool OpenRecording();

 protected:
  void Process(SoundBuffer& buffer) override;
  void Opened() override;
  void Closed() override;

 private:
  std::string m_Path;
  LogSink m_Log;
  GrowingWavWriter m_Writer;
  QElapsedTimer m_KeyedSince;
};

}  // namespace olvek
