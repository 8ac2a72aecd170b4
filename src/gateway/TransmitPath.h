// Everything between the sound card and the radio's keying: the host of the
// half-duplex sound engine, keying with the lamp and the transmit time-out
// (one cap on a key-down, whatever keys), the transmitter-disabled switch,
// the bound on room audio waiting to play, push-to-talk and the squelch
// (one stage that every squelch source feeds, with its time-out) starting
// and ending what goes to the room, and the keying tone. It publishes the
// radio's side of the gateway state, and counts the keyed time and the
// sound packets to and from the room.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioEngine.h"
#include "audio/DtmfDecoder.h"
#include "audio/MixInSound.h"
#include "core/BackgroundWorker.h"
#include "core/Clock.h"
#include "core/SquelchStage.h"
#include "gateway/DeviceHealth.h"
#include "gateway/GatewayState.h"
#include "gateway/NextTick.h"
#include "gateway/ServerLink.h"
#include "gateway/Settings.h"
#include "gateway/TransmitControl.h"
#include "rig/Rig.h"

namespace olvek {

// Room audio queued for the transmitter beyond this (about five seconds)
// is dropped.
inline constexpr size_t kMaxQueuedRoomPackets = 42;
// After the gateway's own transmission, how long the transmitter waits for
// something to play (the room's courtesy request) before it is released.
inline constexpr int kAnswerWaitMs = 1500;

class TransmitPath : private SoundEngineHost {
 public:
  struct Parts {
    SoundDevice& capture;
    SoundDevice& playback;
    ServerLink& link;
    GatewayState& state;
    const Clock& clock;
  };
  struct Events {
    // A device error, for the operator.
    std::function<void(const std::string& text)> deviceError;
    // Sound went to the room or came from it: the channel is not idle.
    std::function<void()> activity;
    // A DTMF digit found in what the receiver hears.
    std::function<void(char digit)> digit;
  };
  TransmitPath(Parts parts, Events events);
  ~TransmitPath() override;

  // The settings that the sound and the keying follow.
  void Apply(const MainSettings& main, const RigSettings& rig, bool quietMode);
  // Builds the keying and squelch hardware; none when empty.
  using RigMaker = std::function<std::unique_ptr<Rig>()>;
  // The rig that `make` builds, and with it the keying tone and whether a
  // squelch line is read. The old rig is let go first, off the main thread
  // (its threads joined, its ports closed), and `make` runs once it has
  // let go of its devices, which a new rig may use: at once when there is
  // none. Until then there is no rig; the latest call counts.
  void SetRig(RigMaker make);
  // Whether a rig is still being let go.
  bool RigClosing() const { return m_ClosingRig != nullptr; }
  // The captured packets waiting for the session's sender.
  MsgQueue<SoundPacket>& Outgoing() { return m_Audio.In().Packets(); }
  // The receiver's audio as captured, for a squelch source that decodes it.
  AudioTap& ReceiverAudio() { return m_Audio.In().Tap(); }
  // What the rig's squelch source sees now; the squelch stage decides.
  void SquelchSeen(bool open);

  // The card to input (unkeyed), as at the start and after a session.
  void StartInput() { m_Audio.StartInput(); }
  // Voice or silence from the room.
  void RoomAudio(std::unique_ptr<SoundPacket> packet);
  // A sound (announcement, identification) on the air after what is
  // queued; the card then returns to input. Nothing happens while the
  // transmitter is disabled or timed out.
  void Play(std::unique_ptr<MixInSound> sound, KeyingSource source);
  // A sound mixed in from the next buffer on, ahead of any queue.
  void PlayNow(std::unique_ptr<MixInSound> sound, KeyingSource source);
  // Once everything queued has played, back to input.
  void ReturnToInput() { m_Audio.Out().SetReturnToInput(true); }
  size_t WaitingToPlay() { return m_Audio.Out().Packets().Count(); }

  // The operator's push-to-talk.
  void PushToTalk(bool pressed);
  // What the receiver hears stops going to the room, whatever started it.
  void StopSending() { StopSending(m_SendingBy); }
  // The unattended test mode keys and releases at random.
  void InvertSending();
  void SetVoxEnabled(bool enabled);
  bool VoxEnabled() { return m_Audio.In().VoxEnabled(); }
  bool SquelchLineInUse() override { return m_SquelchLine; }
  void SetTransmitterDisabled(bool disabled);
  bool TransmitterDisabled() const { return m_Parts.state.Status().transmitterDisabled; }
  // The Harkel board's squelch level, where the rig has that board.
  void SetSquelchLevel(int level) {
    if (m_Rig) m_Rig->SetHarkelSquelchLevel(level);
  }

  // A session starts: nothing captured before it goes out, and the squelch
  // settles first; and it ends: nothing of it stays on the air.
  void SessionStarted(int squelchSettlingMs);
  void SessionEnded();
  void Unkey() override;
  // The sound card and the rig's devices that have gone away.
  DeviceHealth& Devices() { return m_Devices; }
  // Every heartbeat: the transmit time-out, push-to-talk availability and
  // the levels, and a lost sound card's reopening when it is due.
  void Tick();
  // When Tick() next has something to do: every heartbeat while keyed,
  // timed out or without a sound card; push-to-talk once a second has
  // passed without room audio.
  NextTick NextTickIn();

  // Shutting down: both devices asked to stop; Closed() once they have;
  // Release() closes what did not and lets the rig go unkeyed, and calls
  // `released` once it has (the main thread does not wait for it).
  void StopDevices();
  bool Closed();
  void Release(std::function<void()> released);

 private:
  // SoundEngineHost.
  bool IsOnline() override { return m_Parts.link.Flags().IsOnline(); }
  bool WantPacket(bool silent) override;
  void VoxHeard(bool open) override;
  void Key() override;
  bool IsKeyed() override { return m_Transmit.Keyed(); }
  const MixInSound* ToneWhileKeyed() override { return m_ToneKeys ? &m_KeyingTone : nullptr; }
  bool QuietMode() override { return m_QuietMode; }
  void SetLampColour(int red, int green, int blue) override;
  void Log(const std::string& line) override { m_Parts.state.Log(line); }
  void ShowDeviceError(const std::string& text) override;
  void SoundDeviceLost(const std::string& device, const std::string& reason) override;
  void SoundDeviceBack() override;

  void SetSending(bool sending);
  // Push-to-talk pressed or the squelch opened, and released or closed.
  void StartSending(KeyingSource by);
  void StopSending(KeyingSource by);
  // Whether `source` may key the transmitter now; it then holds it.
  bool MayKey(KeyingSource source);
  // The transmit time-out, for a message from the room or a heartbeat.
  void CheckTimeOut();
  void SquelchChanged(bool open);
  void SquelchOpenTooLong();
  // Keeps the squelch stage's timer running while it waits for something.
  void WatchSquelch();
  // Adds the time keyed since it was counted last: at every heartbeat, so
  // that a long key-down counts as it goes on, and at the unkey.
  void CountKeyedTime();
  // The levels for the meters: at every heartbeat, and while it sleeps at
  // captured packets, no more often than the heartbeat's period.
  void PublishLevels();
  // Whether the rig, and not the audio level, tells of the squelch.
  bool RigSensesSquelch() const { return m_Rig && m_Rig->SensesSquelch(); }
  // Lets the rig there is go, off the main thread.
  void CloseRig();
  void RigClosed();
  // Builds the rig asked for last, now that no other holds the devices.
  void BuildNextRig();

  Parts m_Parts;
  Events m_Events;
  DeviceHealth m_Devices{m_Parts.state};
  // Before the sound engine, which tells it what VOX hears to its end.
  SquelchStage m_Squelch;
  QTimer m_SquelchTimer;
  DtmfDecoder m_Dtmf;
  AudioEngine m_Audio;
  TransmitControl m_Transmit;
  MixInSound m_KeyingTone;
  std::unique_ptr<Rig> m_Rig;
  std::unique_ptr<Rig> m_ClosingRig;  // kept until it reports closed
  std::optional<RigMaker> m_NextRig;  // built once the closing rig has gone
  std::vector<std::function<void()>> m_WhenRigClosed;
  // After the rigs: a closing rig's parts still report to it until the
  // closer has let them go.
  BackgroundWorker m_Closer;
  bool m_ToneKeys = false;
  bool m_SquelchLine = false;
  bool m_QuietMode = false;
  bool m_OutputIdle = false;
  bool m_DroppingRoomAudio = false;
  bool m_UnkeyToLog = false;
  uint32_t m_KeyedCountedToMs = 0;
  ElapsedTimer m_LevelsPublished;  // the keyed time is counted up to here
  KeyingSource m_KeyingSource = KeyingSource::RoomAudio;  // what keyed last
  KeyingSource m_SendingBy = KeyingSource::PushToTalk;
  bool m_RefusalLogged = false;  // while timed out, said once
  bool m_ShuttingDown = false;  // a lost card is not reopened any more
  QObject m_Context;  // digits are handled after the packet that carried them
};

}  // namespace olvek
