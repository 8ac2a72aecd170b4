#include "gateway/TransmitPath.h"

#include <algorithm>

#include "core/MainThread.h"

namespace olvek {

TransmitPath::TransmitPath(Parts parts, Events events)
    : m_Parts(parts),
      m_Events(std::move(events)),
      m_Audio(parts.capture, parts.playback, m_Dtmf, *this, parts.clock),
      m_Transmit(parts.clock) {
  m_Dtmf.Initialise();
  m_Dtmf.SetDigitHandler([this](char digit) {
    QMetaObject::invokeMethod(&m_Context, [this, digit] { m_Events.digit(digit); }, Qt::QueuedConnection);
  });
  // Every packet that goes to the room wakes the sender and is channel activity.
  m_Audio.In().Packets().SetOnAdd([this] {
    m_Parts.link.SenderWake().Signal();
    m_Events.activity();
  });
}

TransmitPath::~TransmitPath() {
  if (m_Rig) m_Rig->Close();
}

void TransmitPath::Apply(const MainSettings& main, const RigSettings& rig, bool quietMode) {
  auto& in = m_Audio.In();
  in.SetVoxEnabled(main.voxEnabled);
  in.SetVoxLevel(main.voxLevel);
  in.SetSilenceLevel(main.silenceLevel);
  DtmfGains gains{};
  std::copy(main.dtmfGains.begin(), main.dtmfGains.end(), gains.begin());
  in.SetDtmfGains(gains);
  m_Transmit.SetLimits(rig.txTimeoutS, rig.txRestartS);
  m_QuietMode = quietMode;
}

void TransmitPath::SetRig(std::unique_ptr<Rig> rig) {
  if (m_Rig) m_Rig->Close();
  // The closed rig's squelch will not report closing: what it sent to the
  // room ends here.
  if (m_Parts.state.Status().squelchOpen) OnSquelch(false);
  m_Rig = std::move(rig);
  // The keying method that keys by sound says which tone.
  const auto tone = m_Rig ? m_Rig->KeyingTone() : std::nullopt;
  if (tone) m_KeyingTone.MakeTone(tone->frequencyHz, 200, tone->amplitude, 0, 0);
  m_ToneKeys = tone.has_value();
  m_SquelchLine = m_Rig && m_Rig->SquelchLineInUse();
  m_Parts.state.Set(&GatewayStatus::squelchLine, m_SquelchLine, kAspectRadio);
  Unkey();
}

void TransmitPath::OnSquelch(bool open) {
  m_Parts.state.Set(&GatewayStatus::squelchOpen, open, kAspectRadio);
  m_Parts.state.Log(open ? "squelch open" : "squelch closed");
  if (open)
    StartSending();
  else
    StopSending();
}

void TransmitPath::RoomAudio(std::unique_ptr<SoundPacket> packet) {
  // Without a card nothing plays; kept, it would key the transmitter later.
  if (m_Audio.Away()) return;
  const auto verdict = m_Transmit.Check();
  if (verdict.struck) {
    m_Audio.Out().Packets().DeleteAll();
    ReturnToInput();
    m_Parts.state.Log("transmit time-out: room audio cut off");
  }
  if (verdict.resumed) m_Parts.state.Log("transmit time-out over: room audio resumes");
  if (!verdict.play || m_Parts.state.Status().transmitterDisabled) return;
  // Only voice keys the transmitter; silence is played only while a
  // transmission goes on, and never holds up an output on its way back to
  // receiving.
  if (packet->silent) {
    if (!m_Audio.OutputContinues()) return;
  } else {
    m_Audio.StartOutput();
  }
  // A server that sends faster than real time must not grow the queue
  // without end: what is beyond a few seconds is dropped.
  auto& queue = m_Audio.Out().Packets();
  if (queue.Count() >= kMaxQueuedRoomPackets) {
    if (!m_DroppingRoomAudio) m_Parts.state.Log("room audio arrives faster than it plays: dropping the excess");
    m_DroppingRoomAudio = true;
    return;
  }
  m_DroppingRoomAudio = false;
  queue.Add(std::move(packet));
  m_Events.activity();
}

void TransmitPath::Play(std::unique_ptr<MixInSound> sound) {
  if (m_Parts.state.Status().transmitterDisabled || m_Audio.Away()) return;
  m_Audio.StartOutput();
  m_Audio.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(sound)));
  ReturnToInput();
}

void TransmitPath::PlayNow(std::unique_ptr<MixInSound> sound) {
  if (m_Parts.state.Status().transmitterDisabled || m_Audio.Away()) return;
  m_Audio.StartOutput();
  m_Audio.Out().Waves().Add(std::move(sound));
  ReturnToInput();
}

void TransmitPath::SetSending(bool sending) { m_Parts.state.Set(&GatewayStatus::sending, sending, kAspectRadio); }

void TransmitPath::StartSending() {
  // With a squelch line, the VOX box reads "Mute": nothing goes out.
  if (m_SquelchLine && m_Audio.In().VoxEnabled()) return;
  m_Audio.In().SetCarrierOpen(true);
  SetSending(true);
  m_Audio.StartInput();
}

void TransmitPath::StopSending() {
  if (m_SquelchLine && m_Audio.In().VoxEnabled()) return;
  m_Audio.In().SetCarrierOpen(false);
  SetSending(false);
  if (!m_Parts.state.Status().transmitterDisabled) {
    m_Audio.StartOutput();
    m_Audio.Out().AwaitAnswer(kAnswerWaitMs);
  }
  m_Transmit.Restart();
  m_Parts.link.EndTransmission();
}

void TransmitPath::InvertSending() {
  const bool open = !m_Audio.In().CarrierOpen();
  m_Audio.In().SetCarrierOpen(open);
  SetSending(open);
}

void TransmitPath::SetVoxEnabled(bool enabled) {
  if (m_SquelchLine && m_Audio.In().CarrierOpen()) StopSending();
  m_Audio.In().SetVoxEnabled(enabled);
}

void TransmitPath::SetTransmitterDisabled(bool disabled) {
  m_Parts.state.Set(&GatewayStatus::transmitterDisabled, disabled, kAspectRadio);
  if (!disabled) return;
  // Nothing waits to key it later, and what plays now stops.
  m_Audio.Out().Packets().DeleteAll();
  m_Audio.Out().Waves().DeleteAll();
  m_Audio.StartInput();
}

void TransmitPath::SessionStarted(int squelchSettlingMs) {
  // Nothing captured or queued before this session goes out on it.
  m_Audio.In().Packets().DeleteAll();
  m_Audio.In().SetCarrierOpen(false);
  SetSending(false);
  m_Parts.state.Set(&GatewayStatus::pushToTalkAvailable, true, kAspectRadio);
  m_Audio.Out().LastAudio().Reset();
  m_Audio.In().SetHoldOffMs(static_cast<uint32_t>(std::max(0, squelchSettlingMs)));
  m_Audio.In().SetHoldOffTimer(&m_Audio.Out().LastAudio());
  m_Audio.StartInput();
  m_Transmit.Restart();
}

void TransmitPath::SessionEnded() {
  // Nothing of the ended session stays on the air: the output plays what
  // the device holds, closes and unkeys.
  m_Audio.Out().Packets().DeleteAll();
  m_Audio.Out().Waves().DeleteAll();
  m_Parts.state.Set(&GatewayStatus::pushToTalkAvailable, false, kAspectRadio);
}

void TransmitPath::Key() {
  OLVEK_ASSERT_MAIN_THREAD();
  if (m_Rig) m_Rig->Key();
  SetLampColour(255, 0, 0);
  m_Parts.state.Set(&GatewayStatus::keyed, true, kAspectRadio);
  if (m_Transmit.Key()) m_Parts.state.Log("transmitter keyed: room audio on the air");
}

void TransmitPath::Unkey() {
  OLVEK_ASSERT_MAIN_THREAD();
  if (m_Rig) m_Rig->Unkey();
  SetLampColour(128, 128, 128);
  m_Parts.state.Set(&GatewayStatus::keyed, false, kAspectRadio);
  if (m_Transmit.Unkey()) m_UnkeyToLog = true;
  // Said once the output has really closed, not while it still plays; the
  // rig says by itself when a failed unkey has held at last.
  if (m_UnkeyToLog && m_Audio.Out().Closed()) {
    m_UnkeyToLog = false;
    const bool unconfirmed = m_Rig && m_Rig->UnkeyFailed();
    m_Parts.state.Log(unconfirmed ? "transmitter released; the rig has not confirmed it yet" : "transmitter unkeyed");
  }
}

void TransmitPath::SetLampColour(int red, int green, int blue) {
  m_Parts.state.Set(&GatewayStatus::lamp, Lamp{red, green, blue}, kAspectRadio);
}

void TransmitPath::ShowDeviceError(const std::string& text) {
  m_Parts.state.Set(&GatewayStatus::deviceStatus, text, kAspectRadio);
  m_Events.deviceError(text);
}

void TransmitPath::SoundDeviceLost(const std::string& device, const std::string& reason) {
  m_Devices.Lost("sound device", device, reason);
}

void TransmitPath::SoundDeviceBack() { m_Devices.Back("sound device"); }

void TransmitPath::Tick() {
  if (!m_ShuttingDown) m_Audio.RetryIfDue();
  // Push-to-talk is available only after a second without room audio, so
  // that room audio always has priority over the local operator.
  const uint32_t sinceAudio = m_Audio.Out().LastAudio().Elapsed();
  if (sinceAudio > 999 && !m_OutputIdle) {
    m_Parts.state.Set(&GatewayStatus::pushToTalkAvailable, true, kAspectRadio);
    m_OutputIdle = true;
  } else if (sinceAudio <= 999 && m_OutputIdle) {
    m_Parts.state.Set(&GatewayStatus::pushToTalkAvailable, false, kAspectRadio);
    m_Audio.In().SetCarrierOpen(false);
    SetSending(false);
    m_OutputIdle = false;
  }
  m_Parts.state.Set(&GatewayStatus::inputLevel, static_cast<int>(m_Audio.In().LastPeak()), kAspectLevels);
  m_Parts.state.Set(&GatewayStatus::outputLevel, static_cast<int>(m_Audio.Out().LastPeak()), kAspectLevels);
  const DtmfLevels& tones = m_Audio.In().Levels();
  std::array<int, 8> levels{};
  std::copy(tones.begin(), tones.end(), levels.begin());
  m_Parts.state.Set(&GatewayStatus::dtmfLevels, levels, kAspectLevels);
}

void TransmitPath::StopDevices() {
  m_ShuttingDown = true;
  auto& in = m_Audio.In();
  auto& out = m_Audio.Out();
  in.SetHandOver(false);
  out.SetHandOver(false);
  out.SetReturnToInput(false);
  if (!in.Closed()) in.Stop();
  if (!out.Closed()) out.Stop();
}

bool TransmitPath::Closed() { return m_Audio.In().Closed() && m_Audio.Out().Closed(); }

void TransmitPath::Release() {
  // A device that never reported its close is closed here.
  if (!m_Audio.Out().Closed()) m_Audio.Out().OnClose();
  if (!m_Audio.In().Closed()) m_Audio.In().OnClose();
  Unkey();
  if (m_Rig) m_Rig->Close();
}

}  // namespace olvek
