#include "audio/SoundIn.h"

#include "audio/SoundOut.h"
#include "core/MainThread.h"
#include "core/Trace.h"

namespace olvek {

SoundIn::SoundIn(SoundDevice& device, DtmfDecoder& dtmf, SoundEngineHost& host)
    : m_Device(device), m_Dtmf(dtmf), m_Host(host) {}

SoundIn::~SoundIn() {
  if (m_Device.IsOpen()) m_Device.Abort();
}

void SoundIn::Report(const std::string& text) {
  if (m_Retrying) return;
  if (m_Reported.insert(text).second) m_Host.ShowDeviceError(text);
}

void SoundIn::StartFailed(const std::string& text, bool toOperator, const std::string& why) {
  // Once the card has worked, a failed open means it went away: the loss
  // line says so, and an unattended gateway gets no message box for it.
  if (toOperator && !m_OpenedBefore) Report(text);
  if (m_OnLost) m_OnLost(m_Device.Name(), why.empty() ? text : why);
}

void SoundIn::Start() {
  if (!m_Device.Present()) {
    StartFailed("No Sound Device");
    return;
  }
  if (!m_Device.Capabilities()) {
    StartFailed("Cannot determine sound card capabilities !");
    return;
  }
  m_Threshold = m_VoxLevel;
  m_SilentRun = 0;
  int rate = 0;
  std::string why;  // what the device said of the last open it refused
  for (int candidate : kDeviceRates) {
    if (m_Device.QueryFormat(candidate) == FormatAnswer::NotSupported) continue;
    const Status opened = m_Device.Open(candidate, this);
    if (opened) {
      rate = candidate;
      break;
    }
    why = opened.Reason();
  }
  if (rate == 0) {
    const std::string text =
        "Sound Output Device is in use or, does not support 8kHz, 11.025kHz or 22.05kHz 16bit mono sound mode";
    StartFailed(text, !m_Host.QuietMode(), why);
    return;
  }
  m_Rate = rate;
  m_BufferSamples = rate * kPacketSamples / kLineRate;
  m_Queued = 0;
  AddBuffer();
  AddBuffer();
  if (const Status started = m_Device.Start(); !started) {
    m_Device.Abort();
    m_Queued = 0;
    StartFailed("Cannot Start Wave In !", true, started.Reason());
    return;
  }
  m_Closed = false;
  m_Stopping = false;
  m_OpenedBefore = true;
  m_Reported.clear();
}

void SoundIn::Stop() { m_Stopping = true; }

void SoundIn::SetConditioning(const RxConditioningSettings& settings) {
  if (settings != m_Conditioning.Settings()) m_Conditioning = RxConditioning(settings);
}

void SoundIn::AddBuffer() {
  auto buffer = std::make_unique<SoundBuffer>();
  buffer->samples.assign(static_cast<size_t>(m_BufferSamples), 0);
  if (!m_Device.AddBuffer(std::move(buffer))) {
    Report("Cannot Add Buffer !");
    return;
  }
  ++m_Queued;
}

void SoundIn::OnData(std::unique_ptr<SoundBuffer> buffer) {
  if (!m_Stopping) AddBuffer();
  --m_Queued;

  if (buffer->recorded != buffer->samples.size() || m_Stopping) {
    if (m_Stopping && m_Queued <= 0) m_Device.Close();
    return;  // an incomplete buffer is dropped without a packet
  }

  auto packet = std::make_unique<SoundPacket>(std::move(buffer->samples));
  packet->ConvertTo8k(m_Rate);
  // DTMF is judged on the audio as it comes, as its gains were set for it.
  m_Dtmf.DetectDtmf(*packet, m_DtmfGains, m_DtmfLevels);
  // So is the tone squelch: the high-pass filter takes the tone out.
  m_Tap.Heard(packet->samples);
  m_Conditioning.Filter(packet->samples);
  if (!packet->silent) packet->CheckSilence(m_Threshold);

  bool forced = false;
  auto mute = [&] {
    packet->silent = true;
    packet->peak = 0;
    forced = true;
  };
  const bool vox = !m_Host.SquelchLineInUse() && !m_CarrierOpen && m_VoxEnabled;
  if (m_Host.SquelchLineInUse() && m_VoxEnabled)
    mute();
  else if (m_CarrierOpen)
    packet->silent = false;
  else if (m_VoxEnabled)
    packet->ZeroIfSilent();
  else
    packet->silent = true;
  // Before the hold-off below: the squelch stage has its own settling.
  m_Host.VoxHeard(vox && !packet->silent);

  // The squelch settles after the gateway's own transmission.
  if (m_HoldOffTimer != nullptr && m_HoldOffTimer->Elapsed() < m_HoldOffMs) mute();

  if (packet->silent) {
    if (++m_SilentRun > 10) m_Threshold = m_VoxLevel;
  } else {
    m_SilentRun = 0;
    m_Threshold = m_SilenceLevel;
  }
  m_LastPeak = packet->peak;
  m_Conditioning.Level(packet->samples, !forced && !packet->silent);

  if (!forced && m_Host.IsOnline() && m_Host.WantPacket(packet->silent)) {
    packet->Encode();
    const bool dropped = m_Packets.AddDroppingOldest(std::move(packet), kMaxOutgoingPackets) > 0;
    if (dropped && !m_DroppingOutgoing) m_Host.Log("the server takes no audio: the oldest is dropped");
    m_DroppingOutgoing = dropped;
  }
}

void SoundIn::OnDeviceClosed() {
  OLVEK_ASSERT_MAIN_THREAD();
  OnClose();
}

void SoundIn::OnDeviceLost(const std::string& reason) {
  OLVEK_ASSERT_MAIN_THREAD();
  Abandon();
  if (m_OnLost) m_OnLost(m_Device.Name(), reason);
}

void SoundIn::Abandon() {
  if (m_Device.IsOpen()) m_Device.Abort();
  m_Host.VoxHeard(false);
  m_Tap.Ended();
  m_Packets.DeleteAll();
  m_LastPeak = 0;
  m_Queued = 0;
  m_Closed = true;
  m_Stopping = false;
  m_HandOver = false;
}

void SoundIn::OnClose() {
  m_Host.VoxHeard(false);  // nothing is heard while the card plays
  m_Tap.Ended();
  m_Packets.DeleteAll();
  m_LastPeak = 0;
  m_Closed = true;
  if (m_HandOver) {
    OLVEK_TRACE("Sound In Closed, SoundOut open\n");
    m_HandOver = false;
    if (!m_Output) return;
    // Without an output the card goes back to capturing at once: the
    // gateway must not go deaf.
    if (m_Output->Start())
      m_Host.Key();
    else
      Start();
  }
}

}  // namespace olvek
