/*
 * Builds a tone squelch from the settings and drives it from the receiver's audio tap. Each block
 * of samples goes to the CTCSS decoder, and the decoder's verdict goes to a SquelchState that
 * reports only changes. The end of a capture resets the decoder and closes the squelch.
 */
#include "rig/ToneSquelch.h"

#include "audio/CtcssTones.h"
#include "core/SettingsSection.h"

namespace olvek {

std::optional<double> ToneSquelch::ToneIn(const std::string& text) {
  double hz = 0;
  if (ReadSettingDecimal(text, hz) != NumberReading::Number || !IsStandardCtcssTone(hz)) return std::nullopt;
  return hz;
}

Result<std::unique_ptr<SquelchSource>> ToneSquelch::Make(RigContext& context) {
  const RigEnvironment& environment = context.environment;
  const auto tone = ToneIn(kToneKey.Text(context.settings));
  // A missing or nonstandard tone makes the whole make fail, and the reason is logged as well as
  // returned.
  if (!tone) {
    const std::string why = std::string("SQLLINE=6 (tone squelch) needs ") + kToneKey.key +
                            ", one of the 50 standard tones; the squelch stays closed";
    environment.events.log("rig keying: " + why);
    return Error{0, why};
  }
  if (environment.receiverAudio == nullptr) return Error{0, "the tone squelch hears no receiver audio here"};
  return std::unique_ptr<SquelchSource>(new ToneSquelch(*tone, *environment.receiverAudio, environment.events.squelch));
}

ToneSquelch::ToneSquelch(double toneHz, AudioTap& tap, std::function<void(bool open)> report)
    : m_ToneHz(toneHz), m_Decoder(toneHz), m_Tap(tap), m_State(std::move(report)) {}

void ToneSquelch::Start() {
  // Listen gets a sample handler and an end handler; the handle it returns is kept, and ending it
  // in LeaveMainThread stops both calls.
  m_Listening = m_Tap.Listen({[this](std::span<const int16_t> samples) { Heard(samples); }, [this] { Ended(); }});
}

void ToneSquelch::Heard(std::span<const int16_t> samples) {
  m_Decoder.Feed(samples);
  m_State.Set(m_Decoder.Found());
}

// What is heard after a pause in capture (the gateway's own transmission)
// is judged afresh, and nothing is heard meanwhile.
void ToneSquelch::Ended() {
  // A fresh decoder drops whatever was accumulated before the pause, so a tone found before it
  // cannot carry over.
  m_Decoder = CtcssDecoder(m_ToneHz);
  m_State.Set(false);
}

std::optional<float> ToneSquelch::LevelDbfs() const {
  const float level = m_Decoder.LevelDbfs();
  // A level at or below the decoder's no-level mark counts as no measurement.
  if (level <= CtcssDecoder::kNoLevel) return std::nullopt;
  return level;
}

}  // namespace olvek
