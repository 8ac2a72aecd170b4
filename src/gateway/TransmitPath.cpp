#include "gateway/TransmitPath.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/MainThread.h"

namespace olvek {

TransmitPath::TransmitPath(Parts parts, Events events)
    : m_Parts(parts),
      m_Events(std::move(events)),
      m_Squelch(parts.clock, {[this](bool open) { SquelchChanged(open); }, [this] { SquelchOpenTooLong(); }}),
      m_Audio(parts.capture, parts.playback, m_Dtmf, *this, parts.clock),
      m_Transmit(parts.clock),
      m_LevelsPublished(parts.clock) {
  m_SquelchTimer.setInterval(SquelchStage::kCheckMs);
  QObject::connect(&m_SquelchTimer, &QTimer::timeout, &m_Context, [this] {
    m_Squelch.Check();
    WatchSquelch();
  });
  m_Dtmf.Initialise();
  m_Dtmf.SetDigitHandler([this](char digit) {
    QMetaObject::invokeMethod(&m_Context, [this, digit] { m_Events.digit(digit); }, Qt::QueuedConnection);
  });
  // Every packet that goes to the room wakes the sender, is channel
  // activity and is counted.
  m_Audio.In().Packets().SetOnAdd([this] {
    m_Parts.state.Count([](Counters& counters) {
      ++counters.roomPacketsOut;
      counters.sentToRoomMs += kPacketMs;
    });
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
  in.SetConditioning(rig.conditioning.receive);
  m_Audio.Out().SetConditioning(rig.conditioning.transmit);
  m_Parts.state.Set(&GatewayStatus::conditioning, rig.conditioning, kAspectRadio);
  m_Transmit.SetLimits(rig.txTimeoutS, rig.txRestartS);
  m_Squelch.SetTiming(static_cast<uint32_t>(std::max(0, main.squelchSettlingMs)),
                      static_cast<uint32_t>(std::max(0, rig.squelchTimeoutS)) * 1000u);
  WatchSquelch();
  m_QuietMode = quietMode;
}

void TransmitPath::SetRig(RigMaker make) {
  m_NextRig = std::move(make);
  CloseRig();
  if (m_ClosingRig) {
    // No rig until the old one has gone: nothing keys, nothing senses.
    m_ToneKeys = false;
    m_SquelchLine = false;
    m_Parts.state.Set(&GatewayStatus::squelchLine, false, kAspectRadio);
    Unkey();
    return;
  }
  BuildNextRig();
}

void TransmitPath::CloseRig() {
  // The closed rig's squelch will not report closing: what it sent to the
  // room ends here; and the next rig may have another source.
  m_Squelch.Close();
  if (!m_Rig) return;
  m_ClosingRig = std::move(m_Rig);
  m_ClosingRig->Close(m_Closer, [this] {
    m_ClosingRig.reset();
    RigClosed();
  });
}

void TransmitPath::RigClosed() {
  if (m_NextRig && !m_ShuttingDown) BuildNextRig();
  for (auto& done : std::exchange(m_WhenRigClosed, {})) done();
}

void TransmitPath::BuildNextRig() {
  if (!m_NextRig) return;
  const RigMaker make = std::move(*m_NextRig);
  m_NextRig.reset();
  m_Rig = make ? make() : nullptr;
  // The keying method that keys by sound says which tone.
  const auto tone = m_Rig ? m_Rig->KeyingTone() : std::nullopt;
  if (tone) m_KeyingTone.MakeTone(tone->frequencyHz, 200, tone->amplitude, 0, 0);
  m_ToneKeys = tone.has_value();
  m_SquelchLine = m_Rig && m_Rig->SquelchLineInUse();
  m_Parts.state.Set(&GatewayStatus::squelchLine, m_SquelchLine, kAspectRadio);
  // A transmission that began while the old rig was let go goes on with
  // the new one, which starts unkeyed.
  if (m_Transmit.Keyed() && m_Rig)
    m_Rig->Key();
  else
    Unkey();
}

// ----- the squelch -----

void TransmitPath::SquelchSeen(bool open) {
  m_Squelch.Feed(open);
  WatchSquelch();
}

void TransmitPath::VoxHeard(bool open) {
  // Called for every captured packet: the meters move while the heartbeat sleeps.
  if (m_LevelsPublished.Elapsed() >= kHeartbeatMs) PublishLevels();
  // Where the rig senses the squelch, the audio level opens nothing.
  if (RigSensesSquelch()) return;
  m_Squelch.Feed(open);
  WatchSquelch();
}

void TransmitPath::WatchSquelch() {
  if (!m_Squelch.HasDeadline())
    m_SquelchTimer.stop();
  else if (!m_SquelchTimer.isActive())
    m_SquelchTimer.start();
}

void TransmitPath::SquelchChanged(bool open) {
  const bool tooLong = m_Parts.state.Status().squelchOpenTooLong;
  m_Parts.state.Update(kAspectRadio, [&](GatewayStatus& status) {
    status.squelchOpen = open;
    status.squelchOpenTooLong = false;
  });
  m_Parts.state.Log(open ? "squelch open" : "squelch closed");
  // VOX decides packet by packet what goes to the room; a squelch line's
  // opening and closing start and end it.
  if (!RigSensesSquelch()) return;
  if (open)
    StartSending(KeyingSource::Squelch);
  else if (!tooLong)  // that one has ended already
    StopSending(KeyingSource::Squelch);
}

// A radio left on a busy channel, a broken cable, an interfering carrier:
// the room is not fed noise without end.
void TransmitPath::SquelchOpenTooLong() {
  m_Parts.state.Set(&GatewayStatus::squelchOpenTooLong, true, kAspectRadio);
  m_Parts.state.Log("squelch open too long");
  if (m_SendingBy == KeyingSource::Squelch) {
    m_Audio.In().SetCarrierOpen(false);
    SetSending(false);
  }
  m_Parts.link.EndTransmission();
}

bool TransmitPath::WantPacket(bool silent) {
  // Until the squelch that was open too long has closed, only the
  // operator's push-to-talk sends.
  if (m_Squelch.OpenTooLong() && !(m_SendingBy == KeyingSource::PushToTalk && m_Audio.In().CarrierOpen()))
    return false;
  return m_Parts.link.WantsPacket(silent);
}

// ----- keying -----

bool TransmitPath::MayKey(KeyingSource source) {
  if (TransmitterDisabled() || m_Audio.Away()) return false;
  if (m_Transmit.TimedOut()) {
    if (!m_RefusalLogged)
      m_Parts.state.Log(std::string("transmit time-out: ") + KeyingSourceName(source) +
                        " stays off the air until the restart time has passed");
    m_RefusalLogged = true;
    return false;
  }
  m_KeyingSource = source;
  return true;
}

void TransmitPath::CheckTimeOut() {
  const uint32_t seconds = m_Transmit.KeyedSeconds();
  const auto verdict = m_Transmit.Check();
  if (verdict.struck) {
    // Whatever held it is dropped, not put back on the air later.
    m_Audio.Out().DropQueued();
    ReturnToInput();
    m_Parts.state.Log(std::string("transmit time-out: ") + KeyingSourceName(m_KeyingSource) +
                      " held the transmitter for " + std::to_string(seconds) + " s; released");
  }
  if (verdict.resumed) {
    m_RefusalLogged = false;
    m_Parts.state.Log("transmit time-out over: the transmitter may be keyed again");
  }
}

void TransmitPath::RoomAudio(std::unique_ptr<SoundPacket> packet) {
  m_Parts.state.Count([](Counters& counters) { ++counters.roomPacketsIn; });
  // Without a card nothing plays; kept, it would key the transmitter later.
  if (m_Audio.Away()) return;
  CheckTimeOut();
  if (m_Transmit.TimedOut() || TransmitterDisabled()) return;
  // Only voice keys the transmitter; silence is played only while a
  // transmission goes on, and never holds up an output on its way back to
  // receiving.
  if (packet->silent) {
    if (!m_Audio.OutputContinues()) return;
  } else {
    if (!MayKey(KeyingSource::RoomAudio)) return;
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

void TransmitPath::Play(std::unique_ptr<MixInSound> sound, KeyingSource source) {
  if (!MayKey(source)) return;
  m_Audio.StartOutput();
  m_Audio.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(sound)));
  ReturnToInput();
}

void TransmitPath::PlayNow(std::unique_ptr<MixInSound> sound, KeyingSource source) {
  if (!MayKey(source)) return;
  m_Audio.StartOutput();
  m_Audio.Out().Waves().Add(std::move(sound));
  ReturnToInput();
}

// ----- sending to the room -----

void TransmitPath::SetSending(bool sending) { m_Parts.state.Set(&GatewayStatus::sending, sending, kAspectRadio); }

void TransmitPath::PushToTalk(bool pressed) {
  if (pressed)
    StartSending(KeyingSource::PushToTalk);
  else
    StopSending(KeyingSource::PushToTalk);
}

void TransmitPath::StartSending(KeyingSource by) {
  // With a squelch line, the VOX box reads "Mute": nothing goes out.
  if (m_SquelchLine && m_Audio.In().VoxEnabled()) return;
  m_SendingBy = by;
  m_Audio.In().SetCarrierOpen(true);
  SetSending(true);
  m_Audio.StartInput();
}

void TransmitPath::StopSending(KeyingSource by) {
  if (m_SquelchLine && m_Audio.In().VoxEnabled()) return;
  m_Audio.In().SetCarrierOpen(false);
  SetSending(false);
  // The transmitter is keyed for the room's answer.
  if (MayKey(by)) {
    m_Audio.StartOutput();
    m_Audio.Out().AwaitAnswer(kAnswerWaitMs);
  }
  m_Transmit.Restart();
  m_RefusalLogged = false;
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
  m_Audio.Out().DropQueued();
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
  m_RefusalLogged = false;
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
  // The sources are held off before the card turns; this catches an output
  // that a hand-over begun earlier opens after all.
  if (TransmitterDisabled()) {
    m_Audio.Out().DropQueued();
    ReturnToInput();
    return;
  }
  if (m_Rig) m_Rig->Key();
  SetLampColour(255, 0, 0);
  m_Parts.state.Set(&GatewayStatus::keyed, true, kAspectRadio);
  if (m_Transmit.Key()) {
    m_KeyedCountedToMs = m_Parts.clock.NowMs();
    m_Parts.state.Log(std::string("transmitter keyed for ") + KeyingSourceName(m_KeyingSource));
  }
}

void TransmitPath::Unkey() {
  OLVEK_ASSERT_MAIN_THREAD();
  if (m_Rig) m_Rig->Unkey();
  SetLampColour(128, 128, 128);
  CountKeyedTime();  // before the state tells of the unkey, so that it tells the whole key-down
  m_Parts.state.Set(&GatewayStatus::keyed, false, kAspectRadio);
  if (m_Transmit.Unkey()) {
    m_UnkeyToLog = true;
    m_Squelch.TransmitterReleased();  // the receiver's squelch tail settles first
  }
  // Said once the output has really closed, not while it still plays; the
  // rig says by itself when a failed unkey has held at last.
  if (m_UnkeyToLog && m_Audio.Out().Closed()) {
    m_UnkeyToLog = false;
    const bool unconfirmed = m_Rig && m_Rig->UnkeyFailed();
    m_Parts.state.Log(unconfirmed ? "transmitter released; the rig has not confirmed it yet" : "transmitter unkeyed");
  }
}

void TransmitPath::CountKeyedTime() {
  if (!m_Transmit.Keyed()) return;
  const uint32_t now = m_Parts.clock.NowMs();
  const uint32_t keyedMs = now - m_KeyedCountedToMs;  // unsigned: the clock's wrap does not matter
  m_KeyedCountedToMs = now;
  m_Parts.state.Count([keyedMs](Counters& counters) { counters.transmitMs += keyedMs; });
}

void TransmitPath::SetLampColour(int red, int green, int blue) {
  m_Parts.state.Set(&GatewayStatus::lamp, Lamp{red, green, blue}, kAspectRadio);
}

void TransmitPath::ShowDeviceError(const std::string& text) {
  m_Parts.state.Set(&GatewayStatus::deviceStatus, text, kAspectRadio);
  m_Events.deviceError(text);
}

void TransmitPath::SoundDeviceLost(const std::string& device, const std::string& reason) {
  m_Devices.Lost(kSoundDeviceKind, device, reason);
}

void TransmitPath::SoundDeviceBack() { m_Devices.Back(kSoundDeviceKind); }

void TransmitPath::Tick() {
  if (!m_ShuttingDown) m_Audio.RetryIfDue();
  CheckTimeOut();
  CountKeyedTime();
  m_Squelch.Check();
  WatchSquelch();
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
  PublishLevels();
}

NextTick TransmitPath::NextTickIn() {
  if (m_Transmit.Keyed() || m_Transmit.TimedOut() || m_Audio.Away()) return kHeartbeatMs;
  const ElapsedTimer& lastAudio = m_Audio.Out().LastAudio();
  if (lastAudio.IsStopped()) return std::nullopt;
  const uint32_t sinceAudio = lastAudio.Elapsed();
  if (m_OutputIdle) return sinceAudio <= 999 ? NextTick(0) : std::nullopt;
  return DueAfter(sinceAudio, 999);
}

void TransmitPath::PublishLevels() {
  m_LevelsPublished.Reset();
  m_Parts.state.Set(&GatewayStatus::inputLevel, static_cast<int>(m_Audio.In().LastPeak()), kAspectLevels);
  m_Parts.state.Set(&GatewayStatus::outputLevel, static_cast<int>(m_Audio.Out().LastPeak()), kAspectLevels);
  const DtmfLevels& tones = m_Audio.In().Levels();
  std::array<int, 8> levels{};
  std::copy(tones.begin(), tones.end(), levels.begin());
  m_Parts.state.Set(&GatewayStatus::dtmfLevels, levels, kAspectLevels);
  const auto tone = m_Rig ? m_Rig->SquelchLevelDbfs() : std::nullopt;
  m_Parts.state.Set(&GatewayStatus::toneLevelDbfs, tone ? static_cast<int>(std::lround(*tone)) : kNoToneLevel,
                    kAspectLevels);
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

void TransmitPath::Release(std::function<void()> released) {
  // A device that never reported its close is closed here.
  if (!m_Audio.Out().Closed()) m_Audio.Out().OnClose();
  if (!m_Audio.In().Closed()) m_Audio.In().OnClose();
  Unkey();
  m_NextRig.reset();  // nothing new is opened now
  CloseRig();
  if (!m_ClosingRig) {
    if (released) released();
    return;
  }
  if (released) m_WhenRigClosed.push_back(std::move(released));
}

}  // namespace olvek
