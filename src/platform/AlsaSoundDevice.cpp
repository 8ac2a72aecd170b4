#include "platform/AlsaSoundDevice.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>

#include "audio/SoundPacket.h"
#include "core/Trace.h"
#include "platform/AlsaQuiet.h"

namespace olvek {
namespace {

snd_pcm_stream_t StreamOf(SoundDirection d) {
  return d == SoundDirection::Capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK;
}

// ALSA keeps four periods; 120 ms of them is the engine's own buffering.
constexpr unsigned kLatencyMicros = 240000;

// Capture reads a whole packet at a time: the thread is woken once its
// frames are all there, not at each of the two periods it spans, so an
// idle receiver costs one wake-up a packet. Nothing comes later for it: the
// packet was complete only then anyway. Where the device will not take it,
// the default (a period) stays.
void WakeForWholePackets(snd_pcm_t* pcm, int rate) {
  snd_pcm_sw_params_t* params;
  snd_pcm_sw_params_alloca(&params);
  const auto frames = static_cast<snd_pcm_uframes_t>(rate) * kPacketMs / 1000;
  if (snd_pcm_sw_params_current(pcm, params) < 0 || snd_pcm_sw_params_set_avail_min(pcm, params, frames) < 0 ||
      snd_pcm_sw_params(pcm, params) < 0)
    OLVEK_TRACE("ALSA capture wakes at each period\n");
}

}  // namespace

bool AlsaErrorMeansLost(int err) {
  // EIO is also what the sound-server plugins answer once their server has
  // gone; EPIPE and ESTRPIPE get here only when recovery failed.
  switch (-err) {
    case ENODEV:
    case EIO:
    case EBADFD:
    case EPIPE:
    case ESTRPIPE:
    case ENOTCONN:
    case ECONNRESET:
    case ESHUTDOWN:
      return true;
    default:
      return false;
  }
}

std::vector<AlsaDeviceName> AlsaCards() {
  std::vector<AlsaDeviceName> cards;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    char* name = nullptr;
    if (snd_card_get_longname(card, &name) < 0) name = nullptr;
    cards.push_back({"hw:" + std::to_string(card), name ? name : ""});
    std::free(name);
  }
  return cards;
}

std::vector<AlsaDeviceName> AlsaPcms() {
  std::vector<AlsaDeviceName> pcms;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return pcms;
  for (void** hint = hints; *hint; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* description = snd_device_name_get_hint(*hint, "DESC");
    if (name) {
      std::string text = description ? description : "";
      for (char& c : text)
        if (c == '\n') c = ' ';
      pcms.push_back({name, text});
    }
    std::free(name);
    std::free(description);
  }
  snd_device_name_free_hint(hints);
  return pcms;
}

std::string AlsaPcmNameForSetting(int soundCard, const std::string& deviceName) {
  if (!deviceName.empty()) return deviceName;
  if (soundCard == 1 || soundCard == 2) return "default";
  if (soundCard >= 3 && soundCard <= 6) return "plughw:" + std::to_string(soundCard - 3) + ",0";
  return {};
}

void PendingPlayback::Written(std::unique_ptr<SoundBuffer> buffer, uint64_t frames) {
  m_Written += frames;
  m_Pending.push_back({std::move(buffer), m_Written});
}

uint64_t PendingPlayback::PlayedFrames(int64_t delayFrames) const {
  const uint64_t delay = delayFrames > 0 ? static_cast<uint64_t>(delayFrames) : 0;
  return delay >= m_Written ? 0 : m_Written - delay;
}

std::vector<std::unique_ptr<SoundBuffer>> PendingPlayback::Played(int64_t delayFrames) {
  const uint64_t played = PlayedFrames(delayFrames);
  std::vector<std::unique_ptr<SoundBuffer>> out;
  while (!m_Pending.empty() && m_Pending.front().endFrame <= played) {
    out.push_back(std::move(m_Pending.front().buffer));
    m_Pending.pop_front();
  }
  return out;
}

std::unique_ptr<SoundBuffer> PendingPlayback::TakeOverdue(int64_t delayFrames, int rate,
                                                         std::chrono::steady_clock::time_point now) {
  if (m_Pending.empty()) return nullptr;
  const uint64_t end = m_Pending.front().endFrame;
  if (end != m_WatchedEnd) {
    m_WatchedEnd = end;
    m_HeardBy = now + std::chrono::milliseconds(FramesToNext(delayFrames) * 1000 / static_cast<uint64_t>(rate) +
                                                kOverdueSlackMs);
    return nullptr;
  }
  if (now < m_HeardBy) return nullptr;
  auto buffer = std::move(m_Pending.front().buffer);
  m_Pending.pop_front();
  return buffer;
}

uint64_t PendingPlayback::FramesToNext(int64_t delayFrames) const {
  if (m_Pending.empty()) return 0;
  const uint64_t played = PlayedFrames(delayFrames);
  return m_Pending.front().endFrame > played ? m_Pending.front().endFrame - played : 0;
}

AlsaSoundDevice::AlsaSoundDevice(SoundDirection direction, std::function<PcmTarget()> target)
    : m_Direction(direction), m_Target(std::move(target)) {}

AlsaSoundDevice::~AlsaSoundDevice() { Abort(); }

int AlsaSoundDevice::OpenPcm(const PcmTarget& target, snd_pcm_t** pcm, int mode) const {
  if (target.name.empty()) return -ENODEV;
  // A device that is away is tried every few seconds: alsa-lib's own lines
  // about it are said once, at the first failure, and not at all for one
  // that worked before (the gateway's loss line says why).
  std::optional<AlsaQuiet> quiet;
  if (!m_OpenError.empty() || m_OpenedBefore) quiet.emplace();
  if (target.configText.empty()) return snd_pcm_open(pcm, target.name.c_str(), StreamOf(m_Direction), mode);

  snd_config_t* config = nullptr;
  snd_input_t* input = nullptr;
  int err = snd_config_top(&config);
  if (err >= 0) err = snd_input_buffer_open(&input, target.configText.c_str(), -1);
  if (err >= 0) {
    err = snd_config_load(config, input);
    snd_input_close(input);
  }
  if (err >= 0) err = snd_pcm_open_lconf(pcm, target.name.c_str(), StreamOf(m_Direction), mode, config);
  if (config) snd_config_delete(config);
  return err;
}

bool AlsaSoundDevice::Present() {
  const PcmTarget target = m_Target();
  if (!target.configText.empty() || (!target.name.empty() && target.name != "default")) return true;
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

FormatAnswer AlsaSoundDevice::QueryFormat(int rate) {
  snd_pcm_t* pcm = nullptr;
  if (OpenPcm(m_Target(), &pcm, SND_PCM_NONBLOCK) < 0) return FormatAnswer::Unknown;
  snd_pcm_hw_params_t* params;
  snd_pcm_hw_params_alloca(&params);
  FormatAnswer answer = FormatAnswer::Unknown;
  if (snd_pcm_hw_params_any(pcm, params) >= 0) {
    const bool ok = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
                    snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE) >= 0 &&
                    snd_pcm_hw_params_set_channels(pcm, params, 1) >= 0 &&
                    snd_pcm_hw_params_test_rate(pcm, params, static_cast<unsigned>(rate), 0) >= 0;
    answer = ok ? FormatAnswer::Supported : FormatAnswer::NotSupported;
  }
  snd_pcm_close(pcm);
  return answer;
}

Status AlsaSoundDevice::Open(int rate, SoundDeviceListener* listener) {
  if (m_Pcm) return Status::Failed("already open");
  snd_pcm_t* pcm = nullptr;
  // A card held by another program must fail the open ("in use"), not
  // block the main thread until it is free; transfers then block as usual.
  int err = OpenPcm(m_Target(), &pcm, SND_PCM_NONBLOCK);
  if (err < 0) {
    OLVEK_TRACE("ALSA open failed: %s\n", snd_strerror(err));
    m_OpenError = snd_strerror(err);
    return Status::Failed(m_OpenError, -err);
  }
  err = snd_pcm_nonblock(pcm, 0);
  if (err < 0) {
    m_OpenError = snd_strerror(err);
    snd_pcm_close(pcm);
    return Status::Failed(m_OpenError, -err);
  }
  err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           static_cast<unsigned>(rate), 1, kLatencyMicros);
  if (err < 0) {
    OLVEK_TRACE("ALSA set params at %d Hz failed: %s\n", rate, snd_strerror(err));
    m_OpenError = snd_strerror(err);
    snd_pcm_close(pcm);
    return Status::Failed(m_OpenError, -err);
  }
  if (m_Direction == SoundDirection::Capture) WakeForWholePackets(pcm, rate);
  m_OpenError.clear();
  m_OpenedBefore = true;
  m_Pcm = pcm;
  m_Rate = rate;
  m_Listener = listener;
  m_Closing = false;
  m_Quit = false;
  m_FailureTraced = false;
  const uint64_t generation = ++m_Generation;
  m_Thread = std::thread([this, generation] { Run(generation); });
  return {};
}

Status AlsaSoundDevice::Start() {
  if (!m_Pcm) return Status::Failed("not open");
  // Capture starts with the first read, playback with the first write.
  return {};
}

bool AlsaSoundDevice::AddBuffer(std::unique_ptr<SoundBuffer> buffer) {
  if (!m_Pcm) return false;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (m_Closing) return false;
    m_Queue.push_back(std::move(buffer));
  }
  m_Wake.notify_one();
  return true;
}

void AlsaSoundDevice::Close() {
  if (!m_Pcm) return;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Closing = true;
  }
  m_Wake.notify_one();
}

void AlsaSoundDevice::StopThread() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Quit = true;
  }
  m_Wake.notify_one();
  if (m_Thread.joinable()) m_Thread.join();
}

void AlsaSoundDevice::Abort() {
  ++m_Generation;  // anything still queued to the main thread is stale now
  StopThread();
  if (m_Pcm) {
    snd_pcm_drop(m_Pcm);
    snd_pcm_close(m_Pcm);
    m_Pcm = nullptr;
  }
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Queue.clear();
}

void AlsaSoundDevice::Deliver(uint64_t generation, std::function<void()> notice) {
  QMetaObject::invokeMethod(
      &m_Context,
      [this, generation, notice = std::move(notice)] {
        if (generation == m_Generation.load()) notice();
      },
      Qt::QueuedConnection);
}

AlsaSoundDevice::TransferResult AlsaSoundDevice::Transfer(SoundBuffer& buffer, int& error) {
  const bool capture = m_Direction == SoundDirection::Capture;
  const auto total = static_cast<snd_pcm_uframes_t>(buffer.samples.size());
  snd_pcm_uframes_t done = 0;
  while (done < total) {
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (m_Quit) break;
    }
    int16_t* at = buffer.samples.data() + done;
    const snd_pcm_sframes_t n =
        capture ? snd_pcm_readi(m_Pcm, at, total - done) : snd_pcm_writei(m_Pcm, at, total - done);
    if (n > 0) {
      done += static_cast<snd_pcm_uframes_t>(n);
      continue;
    }
    if (n == -EAGAIN) continue;
    if (n == -EPIPE || n == -ESTRPIPE) ++m_Xruns;
    // What alsa-lib says of a recovery that fails goes to the trace: the
    // gateway's own line says the device went.
    const int recovered = [&] {
      AlsaQuiet quiet;
      return snd_pcm_recover(m_Pcm, static_cast<int>(n), 1);
    }();
    if (recovered < 0) {
      error = static_cast<int>(n);
      buffer.recorded = done;
      if (AlsaErrorMeansLost(error) || snd_pcm_state(m_Pcm) == SND_PCM_STATE_DISCONNECTED)
        return TransferResult::Lost;
      if (!m_FailureTraced) OLVEK_TRACE("ALSA transfer failed: %s\n", snd_strerror(error));
      m_FailureTraced = true;
      return TransferResult::Failed;
    }
  }
  buffer.recorded = done;
  return done == total ? TransferResult::Done : TransferResult::Failed;
}

void AlsaSoundDevice::DeliverDone(uint64_t generation, std::unique_ptr<SoundBuffer> buffer) {
  // Shared so that a notice that is never delivered still frees the buffer.
  auto held = std::make_shared<std::unique_ptr<SoundBuffer>>(std::move(buffer));
  Deliver(generation, [this, held] { m_Listener->OnBufferDone(std::move(*held)); });
}

void AlsaSoundDevice::DeliverPlayed(PendingPlayback& pending, uint64_t generation, bool all) {
  if (pending.Empty()) return;
  snd_pcm_sframes_t delay = 0;
  if (all || snd_pcm_delay(m_Pcm, &delay) < 0) delay = 0;
  for (auto& buffer : pending.Played(delay)) DeliverDone(generation, std::move(buffer));
}

std::unique_ptr<SoundBuffer> AlsaSoundDevice::NextBuffer(PendingPlayback& pending, int rate, bool& quit,
                                                         bool& stalled, uint64_t generation) {
  for (;;) {
    DeliverPlayed(pending, generation, false);
    std::unique_lock<std::mutex> lock(m_Lock);
    auto ready = [&] { return m_Quit || !m_Queue.empty() || (m_Closing && pending.Empty()); };
    if (pending.Empty()) {
      m_Wake.wait(lock, ready);
    } else {
      // Wake when the oldest buffer in the ring has been heard.
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(m_Pcm, &delay) < 0) delay = 0;
      if (auto overdue = pending.TakeOverdue(delay, rate, std::chrono::steady_clock::now())) {
        lock.unlock();
        if (!m_StallTraced) OLVEK_TRACE("ALSA playback shows no progress; taking a buffer as played\n");
        m_StallTraced = true;
        if (m_Closing) stalled = true;
        DeliverDone(generation, std::move(overdue));
        continue;
      }
      const auto waitMs = 1 + pending.FramesToNext(delay) * 1000 / static_cast<uint64_t>(rate);
      m_Wake.wait_for(lock, std::chrono::milliseconds(waitMs), ready);
    }
    if (m_Quit) {
      quit = true;
      return nullptr;
    }
    if (!m_Queue.empty()) {
      auto buffer = std::move(m_Queue.front());
      m_Queue.pop_front();
      return buffer;
    }
    if (m_Closing && pending.Empty()) return nullptr;
  }
}

void AlsaSoundDevice::Run(uint64_t generation) {
  const bool playback = m_Direction == SoundDirection::Playback;
  PendingPlayback pending;
  bool stalled = false;
  for (;;) {
    bool quit = false;
    auto buffer = NextBuffer(pending, m_Rate, quit, stalled, generation);
    if (quit) return;
    if (!buffer) break;  // closing with nothing left
    int error = 0;
    const TransferResult result = Transfer(*buffer, error);
    if (result == TransferResult::Lost) {
      // The thread ends here; the main thread closes the PCM and says why.
      const std::string reason = snd_strerror(error);
      Deliver(generation, [this, reason] {
        ++m_Generation;  // nothing more of this open
        if (m_Thread.joinable()) m_Thread.join();
        snd_pcm_close(m_Pcm);
        m_Pcm = nullptr;
        {
          std::lock_guard<std::mutex> guard(m_Lock);
          m_Queue.clear();
        }
        m_Listener->OnDeviceLost(reason);
      });
      return;
    }
    if (result == TransferResult::Failed) {
      // An error that leaves the device in place must not make the engine spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(120));
      DeliverPlayed(pending, generation, true);
      DeliverDone(generation, std::move(buffer));
      continue;
    }
    if (playback) {
      const auto frames = static_cast<uint64_t>(buffer->samples.size());
      pending.Written(std::move(buffer), frames);
    } else {
      DeliverDone(generation, std::move(buffer));
    }
  }
  if (playback) {
    // A device that stopped playing would not finish a drain either.
    if (stalled)
      snd_pcm_drop(m_Pcm);
    else
      snd_pcm_drain(m_Pcm);
  }
  Deliver(generation, [this] {
    if (m_Thread.joinable()) m_Thread.join();
    snd_pcm_close(m_Pcm);
    m_Pcm = nullptr;
    m_Listener->OnDeviceClosed();
  });
}

}  // namespace olvek
