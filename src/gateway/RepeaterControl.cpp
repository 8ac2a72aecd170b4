// The controller's repeater face: identification and courtesy, DTMF
// commands and their announcements, idle ticks with timed announcements and
// auto-return, announcement slots, presets and the Morse test.
#include "gateway/DtmfCommands.h"
#include "gateway/GatewayController.h"
#include "protocol/Msg.h"

namespace olvek {

// Identification and courtesy, as the server asks for them.
void GatewayController::OnServerRequest(uint8_t command) {
  const auto& main = m_Settings.main;
  const bool courtesy = command == kCmdCourtesy;
  const bool on = courtesy ? main.courtesyTones != 0 : (command == kCmdSendId ? main.forceId : main.idIfIdle) != 0;
  const std::string& text = courtesy ? main.courtesyText : main.idText;
  // A server that asks faster than the Morse plays gets no queue without end.
  const bool room = m_Audio.Out().Packets().Count() < kMaxQueuedRoomPackets;
  if (auto sound = on && room ? MorseOf(text) : nullptr) {
    m_Audio.StartOutput();
    m_Audio.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(sound)));
    if (courtesy) RestartIdleTimer();
    m_Ui.Event(courtesy ? "sending courtesy \"" + text + "\"" : "identifying as \"" + text + "\"");
  }
  m_Audio.Out().SetReturnToInput(true);
}

void GatewayController::OnDtmfDigit(char digit) {
  m_Digits += digit;
  m_Ui.ShowDtmfDigits(m_Digits);
  m_Ui.Event(std::string("DTMF digit ") + digit + " (" + m_Digits + ")");
  const auto& main = m_Settings.main;
  if (main.dtmfCommands == 1) {
    const DtmfMatch match = MatchDtmfCommand(m_Digits, main.ConnectCodeShown(), main.DisconnectCodeShown());
    if (match.connect || match.disconnect || match.preset >= 0) {
      // A newer command's result is the one to announce.
      m_ConnectOutcomePending = false;
      m_AnnounceOnOutcome = false;
    }
    if (match.connect && !main.presets.empty()) {
      m_Ui.Event("DTMF command: connect to the first preset");
      const PresetServer first = main.presets.front();
      ChangeTo(first.server, first.room, first.port);
      // A new connection is announced once it has succeeded or failed.
      if (IsOnline())
        m_AnnounceCode = kAnnounceConnect;
      else if (m_State.Connecting())
        m_ConnectOutcomePending = true;
      else
        m_AnnounceCode = kAnnounceError;
    }
    if (match.disconnect) {
      m_Ui.Event("DTMF command: disconnect");
      Disconnect();
      m_AnnounceCode = kAnnounceDisconnect;
    }
    // A preset that does not exist is ignored, as is "*n" while offline.
    if (match.preset >= 0 && IsOnline() && static_cast<size_t>(match.preset) < main.presets.size()) {
      m_Ui.Event("DTMF command: preset " + std::to_string(match.preset));
      const PresetServer preset = main.presets[static_cast<size_t>(match.preset)];
      ChangeTo(preset.server, preset.room, preset.port);
      m_AnnounceCode = match.preset;
    }
  }
  m_DigitTimer.Reset();
  if (!SquelchLineInUse() && m_Audio.In().VoxEnabled()) {
    m_Ui.ShowVoxBox(false);
    m_VoxRestore = 1;
  } else if (SquelchLineInUse()) {
    m_Ui.ShowVoxBox(true);
    m_VoxRestore = 2;
  }
}

// A second after the last digit: the result on the air, the display cleared.
void GatewayController::DtmfAnnouncementStep() {
  if (!m_Digits.empty() && m_Settings.main.dtmfCommands == 1) {
    if (m_ConnectOutcomePending)
      m_AnnounceOnOutcome = true;
    else if (const auto slot = SlotForAnnounceCode(m_AnnounceCode))
      PlaySlot(m_Settings.main.fixedSlots[*slot]);
  }
  if (!m_Digits.empty()) {
    m_Digits.clear();
    m_Ui.ShowDtmfDigits(m_Digits);
  }
  if (m_VoxRestore != 0) m_Ui.ShowVoxBox(m_VoxRestore == 1);
  m_VoxRestore = 0;
}

void GatewayController::IdleStep() {
  const auto& main = m_Settings.main;
  const uint32_t periodMs = static_cast<uint32_t>(std::max(0, main.idleMessageTick)) * 1000u;
  const uint32_t elapsed = m_IdleTimer.Elapsed();
  m_Ui.ShowIdleCountdown(m_IdleTicks + 1, static_cast<int>(static_cast<uint32_t>(main.idleMessageTick) - elapsed / 1000));
  if (elapsed <= periodMs) return;
  ++m_IdleTicks;
  m_Ui.Event("idle tick " + std::to_string(m_IdleTicks));
  // Restarted before anything plays, so that a wave file that cannot be
  // loaded stops it and the idle announcements pause.
  m_IdleTimer.Reset();
  if (m_IdleTicks == 1 && main.autoReturn != 0) ReturnToFirstPreset();
  if (const auto due = DueAnnouncement(main.announcements, m_IdleTicks)) PlaySlot(main.announcements[*due]);
}

void GatewayController::ReturnToFirstPreset() {
  const auto& main = m_Settings.main;
  if (main.presets.empty()) return;
  const PresetServer first = main.presets.front();
  m_Ui.Event("auto-return to the first preset");
  ChangeTo(first.server, first.room, first.port);
  PlaySlot(main.fixedSlots[kSlotPreset0]);
}

void GatewayController::SettleConnectAnnouncement(bool connected) {
  if (!m_ConnectOutcomePending) return;
  m_ConnectOutcomePending = false;
  m_AnnounceCode = connected ? kAnnounceConnect : kAnnounceError;
  if (!m_AnnounceOnOutcome) return;  // the announcement step is still to come
  m_AnnounceOnOutcome = false;
  if (const auto slot = SlotForAnnounceCode(m_AnnounceCode)) PlaySlot(m_Settings.main.fixedSlots[*slot]);
}

std::unique_ptr<MixInSound> GatewayController::MorseOf(const std::string& text) {
  if (!Morse::HasCode(text)) return nullptr;
  if (text.size() > Morse::kMaxCharacters)
    m_Ui.Event("Morse text of " + std::to_string(text.size()) + " characters: only the first " +
               std::to_string(Morse::kMaxCharacters) + " are sent");
  return m_Morse.MakeMorse(text);
}

void GatewayController::PlaySlot(const Announcement& slot) {
  // Made before the card turns to output: an empty slot, or a file that
  // cannot be loaded, must not key the transmitter with nothing to send.
  if (slot.file.empty()) return;
  std::unique_ptr<MixInSound> sound;
  if (slot.morse) {
    sound = MorseOf(slot.file);
    if (!sound) return;
  } else {
    sound = std::make_unique<MixInSound>();
    if (!sound->LoadWav(slot.file)) {
      // Idle announcements pause until the next activity.
      m_IdleTimer.Stop();
      m_Ui.Event("cannot load the announcement " + slot.file);
      m_Ui.MessageBox("Unable to load Wave file " + slot.file +
                          "\nSupported Format is PCM Mono/Stereo any rate\nPlease check your WAV file in Windows recorder",
                      MessageIcon::Error, "File Error");
      return;
    }
  }
  m_Ui.Event(slot.morse ? "announcing \"" + slot.file + "\" in Morse" : "announcing " + slot.file);
  m_Audio.StartOutput();
  m_Audio.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(sound)));
  m_Audio.Out().SetReturnToInput(true);
}

void GatewayController::Apply() {
  if (!TakeValues()) return;
  const auto& main = m_Settings.main;
  m_Morse.Setup(main.morseFrequency, main.morseWpm, main.morseVolume);
  auto identification = MorseOf(main.idText);
  if (!identification) return;
  m_Audio.StartOutput();
  m_Audio.Out().Waves().Add(std::move(identification));
  m_Audio.Out().SetReturnToInput(true);
  m_Ui.Event("identification test \"" + main.idText + "\"");
}

void GatewayController::ChoosePreset(size_t index) {
  auto& main = m_Settings.main;
  if (index >= main.presets.size()) return;
  TakeValues();
  const PresetServer& preset = main.presets[index];
  main.host = m_Controls.host = preset.server;
  main.room = m_Controls.room = preset.room;
  main.port = preset.port;
  m_Controls.port = std::to_string(preset.port);
  main.serverPassword = m_Controls.serverPassword = preset.password;
}

void GatewayController::SetAutoReturn(bool on) { m_Settings.main.autoReturn = on ? 1 : 0; }

void GatewayController::ShowDtmfHelp() { m_Ui.MessageBox(kDtmfHelpText, MessageIcon::Information); }

}  // namespace olvek
