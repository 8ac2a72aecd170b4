// The repeater controller: DTMF commands and their announcements on the
// air, idle ticks with timed announcements and the auto-return,
// announcement slots, identification and courtesy. It keeps its own state
// (the digits, the result code, the idle count) and reaches the rest of the
// gateway only through its Host and the transmit path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/Morse.h"
#include "core/ElapsedTimer.h"
#include "gateway/Announcements.h"
#include "gateway/GatewayState.h"
#include "gateway/NextTick.h"
#include "gateway/OperatorInterface.h"
#include "gateway/Settings.h"
#include "gateway/TransmitPath.h"

namespace olvek {

class RepeaterControl {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    virtual bool IsOnline() const = 0;
    virtual bool Connecting() const = 0;
    // Refused (and logged) when the change could not connect.
    virtual Status ChangeTo(const std::string& server, const std::string& room, int port) = 0;
    virtual void Disconnect() = 0;
    // A message for the operator.
    virtual void Tell(const std::string& text, MessageIcon icon, const std::string& caption = {}) = 0;
  };

  RepeaterControl(Host& host, TransmitPath& transmit, GatewayState& state, const MainSettings& settings,
                  const Clock& clock);

  // The Morse speed, tone and volume of the settings.
  void SetUpMorse();
  // A digit the receiver heard.
  void OnDigit(char digit);
  // Every heartbeat: the announcement a second after the last digit, and
  // while online the idle ticks.
  void Tick(bool online);
  // When Tick() next has something to do: a second after the last digit,
  // and while online the next idle tick.
  NextTick NextTickIn(bool online) const;
  // The idle countdown shown follows the link: offline no idle tick comes,
  // so it stands still where it was; online again it runs on.
  void FollowLink();
  // Send ID, Courtesy or IdleID from the server.
  void OnServerRequest(uint8_t command);
  // Idle ticks come no closer than this, whatever the tick time says: a
  // tick time of 0 once played an announcement at every heartbeat.
  static constexpr uint32_t kMinIdleTickMs = 10'000;

  // One announcement slot or timed entry: Morse text or a wave file. Says
  // whether it had something to play.
  bool PlaySlot(const Announcement& slot, KeyingSource source);
  void PlayFixedSlot(FixedSlot slot) { PlaySlot(m_Settings.fixedSlots[slot], KeyingSource::Announcement); }
  // The identification now; as a test it goes straight into the mix.
  void SendId(bool test);

  // Sound went to the room or came from it, or the room changed.
  void Activity();
  // What a DTMF connect that opened a new connection came to.
  void ConnectOutcome(bool connected);
  // An error that a DTMF user hears about (a failed connection, a refused
  // callsign, a server text, a port that cannot open).
  void Failed() { m_Code = AnnounceCode::Of(AnnounceCode::Kind::Error); }

 private:
  void AnnouncementStep();
  void IdleStep();
  // The next idle tick and when it is due, for the faces.
  void PublishIdleCountdown(uint64_t periodMs, uint32_t elapsedMs);
  // The length of an idle tick.
  uint64_t IdleTickMs() const;
  // Says whether it had an announcement to play.
  bool ReturnToFirstPreset();
  void Announce(AnnounceCode code);
  // The Morse of a text from the settings, or none when it has nothing to send.
  std::unique_ptr<MixInSound> MorseOf(const std::string& text);
  // What the identification sends: ID, unless it is empty or still the
  // factory's, which would name another station; the gateway's own
  // callsign then, without its link suffix.
  std::string Identification();

  Host& m_Host;
  TransmitPath& m_Transmit;
  GatewayState& m_State;
  const MainSettings& m_Settings;
  Morse m_Morse;
  std::string m_Digits;
  ElapsedTimer m_DigitTimer;
  AnnounceCode m_Code;
  bool m_ConnectOutcomePending = false;  // a DTMF connect waits for its outcome
  bool m_AnnounceOnOutcome = false;      // and its announcement step has passed
  int m_VoxRestore = 0;                  // 1: show the VOX box checked again, 2: unchecked
  ElapsedTimer m_IdleTimer;
  int m_IdleTicks = 0;
  int64_t m_IdleDueWallMs = 0;  // as published
  std::string m_OwnCallExplained;  // the callsign sent for ID, once said so in the log
};

}  // namespace olvek
