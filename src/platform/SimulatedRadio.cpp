/*
 * Simulates a sound device on a Pacing clock. QtPaceTimer adapts a single-shot precise QTimer for
 * real time. PacedDevice queues buffers after Open and Start, and completes each one when its
 * samples would have played at 8000 Hz, counting from Start. After each completion it schedules
 * the next buffer and then hands the finished one back to the listener. Close drains the queue
 * before closing, while Abort drops it. Capture fills buffers from a loaded WAV file, and playback
 * appends them to a WAV writer and logs when the transmitter is keyed.
 */
#include "platform/SimulatedRadio.h"

#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "audio/MixInSound.h"
#include "core/Trace.h"

namespace olvek {

namespace {

class QtPaceTimer : public PaceTimer {
 public:
  explicit QtPaceTimer(std::function<void()> tick) {
    m_Timer.setSingleShot(true);
    m_Timer.setTimerType(Qt::PreciseTimer);
    // With the timer as the connection's context, the tick is disconnected when the timer is
    // destroyed.
    QObject::connect(&m_Timer, &QTimer::timeout, &m_Timer, std::move(tick));
  }
  void Start(uint32_t ms) override { m_Timer.start(std::chrono::milliseconds(ms)); }
  void Stop() override { m_Timer.stop(); }
  bool IsActive() const override { return m_Timer.isActive(); }

 private:
  QTimer m_Timer;
};

}  // namespace

std::unique_ptr<PaceTimer> RealTimePacing::MakeTimer(std::function<void()> tick) {
  return std::make_unique<QtPaceTimer>(std::move(tick));
}

Pacing& RealTimePacing::Instance() {
  static RealTimePacing pacing;
  return pacing;
}

PacedDevice::PacedDevice(Pacing& pacing)
    : m_Clock(pacing.Time()), m_Timer(pacing.MakeTimer([this] { Tick(); })) {}

PacedDevice::~PacedDevice() { m_Timer->Stop(); }

int64_t PacedDevice::Elapsed() {
  const uint32_t now = m_Clock.NowMs();
  // Unsigned subtraction spans the wrap: seen 4294967290 and now 10 give 16 ms.
  m_ElapsedMs += now - m_SeenMs;
  m_SeenMs = now;
  return m_ElapsedMs;
}

FormatAnswer PacedDevice::QueryFormat(int rate) {
  return rate == 8000 ? FormatAnswer::Supported : FormatAnswer::NotSupported;
}

Status PacedDevice::Open(int rate, SoundDeviceListener* listener) {
  if (m_Open) return Status::Failed("already open");
  if (rate != 8000) return Status::Failed("the simulated radio plays at 8000 Hz only");
  m_Listener = listener;
  m_Open = true;
  m_Running = false;
  m_Closing = false;
  m_SamplesDone = 0;
  // The timer is not started here; only Start begins timing.
  Opened();
  return {};
}

Status PacedDevice::Start() {
  if (!m_Open) return Status::Failed("not open");
  // A second Start while running changes nothing; elapsed time and the sample count restart only
  // on the first one.
  if (!m_Running) {
    m_Running = true;
    m_ElapsedMs = 0;
    m_SeenMs = m_Clock.NowMs();
    m_SamplesDone = 0;
    Schedule();
  }
  return {};
}

bool PacedDevice::AddBuffer(std::unique_ptr<SoundBuffer> buffer) {
  if (!m_Open || m_Closing) return false;
  m_Queue.push_back(std::move(buffer));
  // An idle timer means the queue was empty or ran dry, so this buffer needs its own schedule.
  if (m_Running && !m_Timer->IsActive()) Schedule();
  return true;
}

void PacedDevice::Close() {
  if (!m_Open) return;
  m_Closing = true;
  // With buffers still queued, the close happens in Tick after they drain; an empty queue gets a 0
  // ms tick that closes at once.
  if (m_Queue.empty()) Schedule();
}

void PacedDevice::Abort() {
  m_Timer->Stop();
  m_Queue.clear();
  // Unlike a drained Close, Abort never calls the listener's OnDeviceClosed.
  if (m_Open) Closed();
  m_Open = false;
  m_Running = false;
  m_Closing = false;
}

void PacedDevice::Schedule() {
  if (m_Closing && m_Queue.empty()) {
    m_Timer->Start(0);
    return;
  }
  if (m_Queue.empty()) return;
  // Due times count from Start: with 160-sample buffers, the first is due at 20 ms and the second
  // at 40 ms. If a tick fires at 23 ms, the next is set for 17 ms, so lateness does not add up.
  const int64_t dueMs = (m_SamplesDone + static_cast<int64_t>(m_Queue.front()->samples.size())) * 1000 / 8000;
  // A late buffer is clamped to a 0 ms wait.
  m_Timer->Start(static_cast<uint32_t>(std::max<int64_t>(0, dueMs - Elapsed())));
}

void PacedDevice::Tick() {
  if (!m_Open) return;
  if (m_Queue.empty()) {
    if (m_Closing) {
      m_Open = false;
      m_Running = false;
      m_Closing = false;
      // The state is reset before the hook and the listener run, so the listener sees a closed
      // device.
      Closed();
      m_Listener->OnDeviceClosed();
    } else {
      // Starved: the real device would run on; keep time with it.
      m_SamplesDone = Elapsed() * 8000 / 1000;
    }
    return;
  }
  auto buffer = std::move(m_Queue.front());
  m_Queue.pop_front();
  m_SamplesDone += static_cast<int64_t>(buffer->samples.size());
  Process(*buffer);
  // Scheduling comes before OnBufferDone; if this left the queue empty, a buffer the listener adds
  // finds the timer idle and schedules itself.
  Schedule();
  m_Listener->OnBufferDone(std::move(buffer));
}

SimulatedCapture::SimulatedCapture(std::string wavPath, bool loop, LogSink log, Pacing& pacing)
    : PacedDevice(pacing), m_Path(std::move(wavPath)), m_Loop(loop), m_Log(std::move(log)) {}

bool SimulatedCapture::Load() {
  // With an empty path there is no source, so Process writes zeros.
  if (m_Path.empty()) return true;
  MixInSound sound;
  if (const Status loaded = sound.LoadWav(m_Path); !loaded) {
    m_Log("simulated radio: cannot load " + m_Path + ": " + loaded.Reason() + " (PCM WAV, 8 or 16 bit, mono or stereo)");
    return false;
  }
  m_Source = std::move(sound.samples);
  m_Next = 0;
  m_Log("simulated radio: receiver plays " + m_Path + (m_Loop ? " (looping)" : " (once)"));
  return true;
}

void SimulatedCapture::Process(SoundBuffer& buffer) {
  for (auto& sample : buffer.samples) {
    // Looping restarts at the first sample when the end is reached; without looping, or with an
    // empty source, silence follows.
    if (m_Next >= m_Source.size() && m_Loop && !m_Source.empty()) m_Next = 0;
    sample = m_Next < m_Source.size() ? m_Source[m_Next++] : int16_t{0};
  }
  // The whole buffer always counts as recorded.
  buffer.recorded = buffer.samples.size();
}

SimulatedPlayback::SimulatedPlayback(std::string wavPath, LogSink log, Pacing& pacing)
    : PacedDevice(pacing), m_Path(std::move(wavPath)), m_Log(std::move(log)), m_KeyedSince(pacing.Time()) {}

bool SimulatedPlayback::OpenRecording() {
  if (m_Path.empty()) return true;
  if (const Status opened = m_Writer.Open(m_Path); !opened) {
    m_Log("simulated radio: cannot write " + m_Path + ": " + opened.Reason());
    return false;
  }
  m_Log("simulated radio: transmitter audio goes to " + m_Path);
  return true;
}

void SimulatedPlayback::Opened() {
  m_KeyedSince.Reset();
  m_Log("simulated radio: transmitter keyed");
}

void SimulatedPlayback::Closed() {
  // 12345 ms on the keyed timer is logged as "12.3 s".
  m_Log(StrFormat("simulated radio: transmitter unkeyed after %.1f s", m_KeyedSince.Elapsed() / 1000.0));
}

void SimulatedPlayback::Process(SoundBuffer& buffer) {
  // With no recording open, buffers pass with only the keyed intervals logged.
  if (!m_Writer.IsOpen()) return;
  if (const Status written = m_Writer.Append(buffer.samples); !written) {
    m_Log("simulated radio: writing " + m_Path + " failed (" + written.Reason() + "); recording stopped");
    (void)m_Writer.Close();  // already failed; what it says adds nothing
  }
}

}  // namespace olvek
