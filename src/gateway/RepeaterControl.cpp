#include "gateway/RepeaterControl.h"

#include <QDateTime>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "gateway/DtmfCommands.h"
#include "protocol/Msg.h"

namespace olvek {

RepeaterControl::RepeaterControl(Host& host, TransmitPath& transmit, GatewayState& state,
                                 const MainSettings& settings, const Clock& clock)
    : m_Host(host),
      m_Transmit(transmit),
      m_State(state),
      m_Settings(settings),
      m_DigitTimer(clock),
      m_IdleTimer(clock) {
  m_DigitTimer.Stop();
}

void RepeaterControl::SetUpMorse() {
  m_Morse.Setup(m_Settings.morseFrequency, m_Settings.morseWpm, m_Settings.morseVolume);
}

std::unique_ptr<MixInSound> RepeaterControl::MorseOf(const std::string& text) {
  if (!Morse::HasCode(text)) return nullptr;
  if (text.size() > Morse::kMaxCharacters)
    m_State.Log("Morse text of " + std::to_string(text.size()) + " characters: only the first " +
                std::to_string(Morse::kMaxCharacters) + " are sent");
  return m_Morse.MakeMorse(text);
}

// ----- identification and courtesy, as the server asks for them -----

std::string RepeaterControl::Identification() {
  static const std::string kFactoryId = MainSettings().idText;
  const std::string& id = m_Settings.idText;
  if (!id.empty() && id != kFactoryId) return id;
  std::string own = m_Settings.callsign.substr(0, m_Settings.callsign.find('-'));
  for (auto& c : own) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (own != m_OwnCallExplained) {
    m_OwnCallExplained = own;
    m_State.Log("ID is " + (id.empty() ? std::string("empty") : "still the factory's " + id) +
                ": the identification sends the gateway's callsign, " + own + ", instead");
  }
  return own;
}

void RepeaterControl::OnServerRequest(uint8_t command) {
  const bool courtesy = command == kCmdCourtesy;
  const bool on = (courtesy ? m_Settings.courtesyTones : command == kCmdSendId ? m_Settings.forceId
                                                                                : m_Settings.idIfIdle) != 0;
  const std::string text = courtesy ? m_Settings.courtesyText : on ? Identification() : std::string();
  // A server that asks faster than the Morse plays gets no queue without end.
  const bool room = m_Transmit.WaitingToPlay() < kMaxQueuedRoomPackets;
  if (auto sound = on && room ? MorseOf(text) : nullptr) {
    m_State.Log(courtesy ? "sending courtesy \"" + text + "\"" : "identifying as \"" + text + "\"");
    m_Transmit.Play(std::move(sound), courtesy ? KeyingSource::Courtesy : KeyingSource::Identification);
    if (courtesy) Activity();
  }
  // Even with nothing to send, a playing output stops when its queue runs dry.
  m_Transmit.ReturnToInput();
}

void RepeaterControl::SendId(bool test) {
  const std::string text = Identification();
  auto identification = MorseOf(text);
  if (!identification) return;
  m_State.Log((test ? "identification test \"" : "identifying as \"") + text + "\"");
  if (test)
    m_Transmit.PlayNow(std::move(identification), KeyingSource::Identification);
  else
    m_Transmit.Play(std::move(identification), KeyingSource::Identification);
}

bool RepeaterControl::PlaySlot(const Announcement& slot, KeyingSource source) {
  // Made before the card turns to output: an empty slot, or a file that
  // cannot be loaded, must not key the transmitter with nothing to send.
  if (slot.file.empty()) return false;
  std::unique_ptr<MixInSound> sound;
  if (slot.morse) {
    sound = MorseOf(slot.file);
    if (!sound) return false;
  } else {
    sound = std::make_unique<MixInSound>();
    if (const Status loaded = sound->LoadWav(slot.file); !loaded) {
      // Idle announcements pause until the next activity.
      m_IdleTimer.Stop();
      if (m_Host.IsOnline()) PublishIdleCountdown(IdleTickMs(), 0);
      m_State.Log("cannot load the announcement " + slot.file + ": " + loaded.Reason());
      m_Host.Tell("Unable to load Wave file " + slot.file +
                      "\nSupported Format is PCM Mono/Stereo any rate\nPlease check your WAV file in Windows recorder",
                  MessageIcon::Error, "File Error");
      return false;
    }
  }
  m_State.Log(slot.morse ? "announcing \"" + slot.file + "\" in Morse" : "announcing " + slot.file);
  m_Transmit.Play(std::move(sound), source);
  return true;
}

// ----- DTMF commands -----

void RepeaterControl::OnDigit(char digit) {
  m_Digits += digit;
  m_State.Set(&GatewayStatus::dtmfDigits, m_Digits, kAspectRepeater);
  m_State.Log(std::string("DTMF digit ") + digit + " (" + m_Digits + ")");
  if (m_Settings.dtmfCommands == 1) {
    const DtmfMatch match =
        MatchDtmfCommand(m_Digits, m_Settings.ConnectCodeShown(), m_Settings.DisconnectCodeShown());
    if (match.connect || match.disconnect || match.preset >= 0) {
      // A newer command's result is the one to announce.
      m_ConnectOutcomePending = false;
      m_AnnounceOnOutcome = false;
    }
    if (match.connect && !m_Settings.presets.empty()) {
      m_State.Log("DTMF command: connect to the first preset");
      const PresetServer first = m_Settings.presets.front();
      const Status changed = m_Host.ChangeTo(first.server, first.room, first.port);
      // A new connection is announced once it has succeeded or failed.
      if (!changed)
        Failed();
      else if (m_Host.IsOnline())
        m_Code = AnnounceCode::Of(AnnounceCode::Kind::Connect);
      else if (m_Host.Connecting())
        m_ConnectOutcomePending = true;
      else
        Failed();
    }
    if (match.disconnect) {
      m_State.Log("DTMF command: disconnect");
      m_Host.Disconnect();
      m_Code = AnnounceCode::Of(AnnounceCode::Kind::Disconnect);
    }
    // A preset that does not exist is ignored, as is "*n" while offline.
    if (match.preset >= 0 && m_Host.IsOnline() && static_cast<size_t>(match.preset) < m_Settings.presets.size()) {
      m_State.Log("DTMF command: preset " + std::to_string(match.preset));
      const PresetServer preset = m_Settings.presets[static_cast<size_t>(match.preset)];
      const Status changed = m_Host.ChangeTo(preset.server, preset.room, preset.port);
      m_Code = changed ? AnnounceCode::Preset(match.preset) : AnnounceCode::Of(AnnounceCode::Kind::Error);
    }
  }
  m_DigitTimer.Reset();
  // Only the box's look changes while digits arrive; the setting stays.
  if (!m_Transmit.SquelchLineInUse() && m_Transmit.VoxEnabled()) {
    m_State.Set(&GatewayStatus::voxBoxShown, false, kAspectRepeater);
    m_VoxRestore = 1;
  } else if (m_Transmit.SquelchLineInUse()) {
    m_State.Set(&GatewayStatus::voxBoxShown, true, kAspectRepeater);
    m_VoxRestore = 2;
  }
}

void RepeaterControl::ConnectOutcome(bool connected) {
  if (!m_ConnectOutcomePending) return;
  m_ConnectOutcomePending = false;
  m_Code = AnnounceCode::Of(connected ? AnnounceCode::Kind::Connect : AnnounceCode::Kind::Error);
  if (!m_AnnounceOnOutcome) return;  // the announcement step is still to come
  m_AnnounceOnOutcome = false;
  Announce(m_Code);
}

void RepeaterControl::Announce(AnnounceCode code) {
  if (const auto slot = SlotFor(code)) PlaySlot(m_Settings.fixedSlots[*slot], KeyingSource::DtmfAnswer);
}

void RepeaterControl::Tick(bool online) {
  if (m_DigitTimer.Elapsed() > 1000) AnnouncementStep();
  if (online) IdleStep();
}

NextTick RepeaterControl::NextTickIn(bool online) const {
  NextTick next;
  if (!m_DigitTimer.IsStopped()) next = DueAfter(m_DigitTimer.Elapsed(), 1000);
  if (online && !m_IdleTimer.IsStopped()) next = Earliest(next, DueAfter(m_IdleTimer.Elapsed(), IdleTickMs()));
  return next;
}

// A second after the last digit: the result on the air, the display cleared.
void RepeaterControl::AnnouncementStep() {
  if (!m_Digits.empty() && m_Settings.dtmfCommands == 1) {
    if (m_ConnectOutcomePending)
      m_AnnounceOnOutcome = true;
    else
      Announce(m_Code);
  }
  if (!m_Digits.empty()) {
    m_Digits.clear();
    m_State.Set(&GatewayStatus::dtmfDigits, m_Digits, kAspectRepeater);
  }
  if (m_VoxRestore != 0) m_State.Set(&GatewayStatus::voxBoxShown, m_VoxRestore == 1, kAspectRepeater);
  m_VoxRestore = 0;
  // Done until the next digit.
  m_DigitTimer.Stop();
}

// ----- idle ticks -----

void RepeaterControl::Activity() {
  m_IdleTimer.Reset();
  m_IdleTicks = 0;
  if (m_Host.IsOnline()) PublishIdleCountdown(IdleTickMs(), 0);
}

void RepeaterControl::PublishIdleCountdown(uint64_t periodMs, uint32_t elapsedMs) {
  // Offline no idle tick comes: the countdown stands still, due at no moment.
  const int64_t dueWallMs = m_IdleTimer.IsStopped() || !m_Host.IsOnline()
                                ? 0
                                : QDateTime::currentMSecsSinceEpoch() + static_cast<int64_t>(periodMs - elapsedMs);
  // Activity comes with every packet while a station talks: a due moment
  // that moved by less than a second is not news.
  const bool moved = (dueWallMs == 0) != (m_IdleDueWallMs == 0) || std::llabs(dueWallMs - m_IdleDueWallMs) >= 1000;
  const auto& shown = m_State.Status();
  const int seconds = static_cast<int>(static_cast<int64_t>(periodMs / 1000) - elapsedMs / 1000);
  if (!moved && shown.nextIdleTick == m_IdleTicks + 1 && shown.idleSeconds == seconds) return;
  if (moved) m_IdleDueWallMs = dueWallMs;
  m_State.Update(kAspectRepeater, [&](GatewayStatus& status) {
    status.nextIdleTick = m_IdleTicks + 1;
    status.idleSeconds = seconds;
    status.idleTickDueWallMs = m_IdleDueWallMs;
  });
}

void RepeaterControl::FollowLink() {
  // Only when the link changed whether the countdown runs.
  if (m_IdleTimer.IsStopped() || (m_IdleDueWallMs != 0) == m_Host.IsOnline()) return;
  PublishIdleCountdown(IdleTickMs(), m_IdleTimer.Elapsed());
}

uint64_t RepeaterControl::IdleTickMs() const {
  return std::max<uint64_t>(static_cast<uint64_t>(std::max(0, m_Settings.idleMessageTick)) * 1000u, kMinIdleTickMs);
}

void RepeaterControl::IdleStep() {
  const uint64_t periodMs = IdleTickMs();
  const uint32_t elapsed = m_IdleTimer.Elapsed();
  PublishIdleCountdown(periodMs, elapsed);
  if (elapsed <= periodMs) return;
  const int tick = ++m_IdleTicks;
  m_State.Log("idle tick " + std::to_string(tick));
  // Restarted before anything plays, so that a wave file that cannot be
  // loaded stops it and the idle announcements pause.
  m_IdleTimer.Reset();
  PublishIdleCountdown(periodMs, 0);
  // One announcement per tick: the auto-return's, or else the timed entry
  // due at this tick (not at the count the return's room change set back).
  if (tick == 1 && m_Settings.autoReturn != 0 && ReturnToFirstPreset()) return;
  if (const auto due = DueAnnouncement(m_Settings.announcements, tick))
    PlaySlot(m_Settings.announcements[*due], KeyingSource::Announcement);
}

bool RepeaterControl::ReturnToFirstPreset() {
  if (m_Settings.presets.empty()) return false;
  const PresetServer first = m_Settings.presets.front();
  m_State.Log("auto-return to the first preset");
  // A change the gateway refuses plays nothing: the timed entry may.
  if (!m_Host.ChangeTo(first.server, first.room, first.port)) return false;
  return PlaySlot(m_Settings.fixedSlots[kSlotPreset0], KeyingSource::Announcement);
}

}  // namespace olvek
