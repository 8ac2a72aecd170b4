#include "audio/SoundOut.h"

#include <algorithm>

#include "audio/Resample.h"
#include "audio/SoundIn.h"
#include "core/MainThread.h"
#include "core/Trace.h"

namespace olvek {

size_t MixInto(std::vector<int16_t>& target, MixInSound& source, bool repeat) {
  const auto length = static_cast<int32_t>(source.samples.size());
  if (length == 0) return 0;
  size_t mixed = 0;
  for (auto& sample : target) {
    if (source.position >= length) {
      if (!repeat) break;
      source.position = 0;
    }
    const int32_t sum = sample + source.samples[static_cast<size_t>(source.position++)];
    sample = static_cast<int16_t>(std::clamp(sum, -SoundOut::kMixLimit, SoundOut::kMixLimit));
    ++mixed;
  }
  return mixed;
}

MixInSound ResampleSound(const MixInSound& sound, int rate, bool cyclic) {
  MixInSound out;
  const auto& src = sound.samples;
  if (src.empty() || rate <= 0) return out;
  const auto n = static_cast<int64_t>(src.size());
  const size_t count = static_cast<size_t>(n * rate / kLineRate);
  const float frate = static_cast<float>(rate);
  out.samples = Resample(
      count,
      [&](int64_t k) -> int16_t {
        if (cyclic) return src[static_cast<size_t>(k % n)];
        return k < n ? src[static_cast<size_t>(k)] : int16_t{0};
      },
      [&](size_t i) { return (static_cast<float>(i) / frate) * 8000.0f; });
  out.position = static_cast<int32_t>(static_cast<int64_t>(sound.position) * rate / kLineRate);
  return out;
}

SoundOut::SoundOut(SoundDevice& device, SoundEngineHost& host, const Clock& clock)
    : m_Device(device), m_Host(host), m_LastAudio(clock) {}

SoundOut::~SoundOut() {
  if (m_Device.IsOpen()) m_Device.Abort();
}

void SoundOut::Report(const std::string& text) {
  if (m_Retrying) return;
  if (m_Reported.insert(text).second) m_Host.ShowDeviceError(text);
}

std::unique_ptr<MixInSound> SoundOut::AtDeviceRate(std::unique_ptr<MixInSound> wave) const {
  if (m_Rate == kLineRate) return wave;
  return std::make_unique<MixInSound>(ResampleSound(*wave, m_Rate, false));
}

bool SoundOut::Start() {
  if (Open()) return true;
  // Nothing waits for an output that is not there, nor keys it later.
  m_Packets.DeleteAll();
  m_Waves.DeleteAll();
  m_ReturnToInput = false;
  m_HandOver = false;
  m_AnswerBuffersLeft = 0;
  return false;
}

// Counted in buffers played, rounded down: the hand-over from the input
// before the first one already takes part of the wait.
void SoundOut::AwaitAnswer(int ms) { m_AnswerBuffersLeft = std::max(1, ms / kBufferMs); }

bool SoundOut::Open() {
  m_LastPeak = 0;
  m_CurrentWave.reset();
  if (!m_Device.Present()) {
    Report("No Sound Output Device");
    return false;
  }
  if (!m_Device.Capabilities()) {
    Report("Sound output Cannot determine card capabilities !");
    return false;
  }
  int rate = 0;
  for (int candidate : kDeviceRates) {
    if (m_Device.QueryFormat(candidate) != FormatAnswer::NotSupported && m_Device.Open(candidate, this)) {
      rate = candidate;
      break;
    }
  }
  if (rate == 0) return false;
  m_Rate = rate;
  m_BufferSamples = rate * kPacketSamples / kLineRate;
  m_KeyingTone = MixInSound();
  if (const MixInSound* tone = m_Host.ToneWhileKeyed())
    m_KeyingTone = rate == kLineRate ? *tone : ResampleSound(*tone, rate, true);
  m_KeyingTone.position = 0;
  m_Conditioning.emplace(m_ConditioningSettings, rate);
  m_Queued = 0;
  for (int i = 0; i < 3; ++i) AddSilence();
  if (const Status started = m_Device.Start(); !started) {
    // Nothing plays: the transmitter is not keyed for it.
    m_Device.Abort();
    m_Queued = 0;
    Report("Sound output cannot start: " + started.Reason());
    return false;
  }
  m_Closed = false;
  m_Stopping = false;
  m_FillerRun = 0;
  m_Reported.clear();
  return true;
}

void SoundOut::Stop() { m_Stopping = true; }

void SoundOut::SetConditioning(const TxConditioningSettings& settings) {
  if (settings == m_ConditioningSettings) return;
  m_ConditioningSettings = settings;
  if (m_Conditioning) m_Conditioning.emplace(settings, m_Rate);
}

bool SoundOut::Write(std::vector<int16_t> samples) {
  auto buffer = std::make_unique<SoundBuffer>();
  buffer->samples = std::move(samples);
  if (!m_Device.AddBuffer(std::move(buffer))) {
    Report("Sound output Cannot Add Buffer !");
    return false;
  }
  ++m_Queued;
  return true;
}

void SoundOut::AddSilence() {
  std::vector<int16_t> silence(static_cast<size_t>(m_BufferSamples), 0);
  // Fillers too: the sub-audible tone runs on under the pauses.
  if (m_Conditioning) m_Conditioning->Process(silence);
  Write(std::move(silence));
}

void SoundOut::OnDone(std::unique_ptr<SoundBuffer> buffer) {
  buffer.reset();
  --m_Queued;

  if (!m_CurrentWave) {
    if (auto wave = m_Waves.Take()) m_CurrentWave = AtDeviceRate(std::move(wave));
  }

  std::unique_ptr<SoundPacket> packet;
  bool filler = false;
  while (!packet) {
    auto next = m_Packets.Take();
    if (!next) {
      packet = SoundPacket::Zeroed(static_cast<size_t>(m_BufferSamples));
      packet->silent = true;
      filler = true;
      ++m_FillerRun;
    } else if (next->IsMarker()) {
      // An announcement starts at the next buffer at the earliest.
      m_Waves.Add(std::move(next->wave));
    } else {
      // A run of silence messages puts nothing on the air: it counts as
      // fillers do, so endless silence cannot hold the transmitter keyed.
      m_FillerRun = next->silent ? m_FillerRun + 1 : 0;
      next->Decode();
      next->ConvertFrom8k(m_Rate);
      packet = std::move(next);
    }
  }

  if (m_CurrentWave) {
    MixInto(packet->samples, *m_CurrentWave, false);
    if (m_CurrentWave->position >= static_cast<int32_t>(m_CurrentWave->samples.size())) m_CurrentWave.reset();
    packet->silent = false;
    filler = false;
    m_FillerRun = 0;
  }

  // What is sent, conditioned; the keying tone is no part of it.
  if (m_Conditioning) m_Conditioning->Process(packet->samples);

  const bool keyed = m_Host.IsKeyed();
  if (keyed && !m_KeyingTone.samples.empty()) {
    MixInto(packet->samples, m_KeyingTone, true);
    packet->silent = false;  // a filler stays a filler
  }

  CheckStarved(keyed);

  packet->CheckSilence(0);
  m_LastPeak = packet->peak;
  if (!packet->silent) m_LastAudio.Reset();

  if ((m_Stopping || m_ReturnToInput) && filler) {
    if (m_Queued <= 0) m_Device.Close();
    return;
  }

  while (m_Queued < 2) {
    const int before = m_Queued;
    AddSilence();
    if (m_Queued == before) break;  // the device refuses buffers: reported once
  }
  Write(std::move(packet->samples));
}

// A buffer played nothing when the filler run goes on (fillers and room
// silence count alike); sound or an announcement ends the run.
void SoundOut::CheckStarved(bool keyed) {
  const bool nothing = m_FillerRun > 0;
  if (m_AnswerBuffersLeft > 0) {
    if (!nothing) {
      m_AnswerBuffersLeft = 0;
    } else if (--m_AnswerBuffersLeft == 0 && !m_ReturnToInput) {
      m_ReturnToInput = true;
      m_Host.Log("nothing to play after the transmission: back to receiving");
    }
  }
  if (!keyed || !nothing) return;
  const int n = m_FillerRun;
  m_Host.SetLampColour((256 - n) % 256, n % 256, n % 256);
  // A keyed transmitter with nothing to send goes back to receiving; the
  // session is left alone (its own quiet limit ends a dead one).
  if (n > kMaxFillerRun && !m_ReturnToInput) {
    m_ReturnToInput = true;
    m_Host.Log("no room audio for 15 s while keyed: back to receiving");
  }
}

void SoundOut::OnDeviceClosed() {
  OLVEK_ASSERT_MAIN_THREAD();
  OnClose();
}

void SoundOut::OnDeviceLost(const std::string& reason) {
  OLVEK_ASSERT_MAIN_THREAD();
  Abandon();
  if (m_OnLost) m_OnLost(m_Device.Name(), reason);
}

void SoundOut::Abandon() {
  if (m_Device.IsOpen()) m_Device.Abort();
  m_Closed = true;
  m_Stopping = false;
  m_HandOver = false;
  m_ReturnToInput = false;
  m_AnswerBuffersLeft = 0;
  m_Queued = 0;
  m_Waves.DeleteAll();
  m_Packets.DeleteAll();
  m_CurrentWave.reset();
  m_LastPeak = 0;
}

void SoundOut::DropQueued() {
  m_Packets.DeleteAll();
  m_Waves.DeleteAll();
  m_CurrentWave.reset();
}

void SoundOut::OnClose() {
  m_Closed = true;
  m_AnswerBuffersLeft = 0;
  m_Waves.DeleteAll();
  m_Packets.DeleteAll();
  m_CurrentWave.reset();  // a wave cut off by the close is freed here
  m_LastPeak = 0;
  if (m_HandOver || m_ReturnToInput) {
    m_ReturnToInput = false;
    OLVEK_TRACE("Sound Out Closed, Sound In start\n");
    m_HandOver = false;
    if (m_Input) m_Input->Start();
  }
  m_Host.Unkey();
}

}  // namespace olvek
