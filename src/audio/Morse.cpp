/*
 * Turns text into Morse audio. Setup renders the dot, dash and gap sounds once for a tone, speed
 * and volume. MakeMorse then joins copies of them, character by character, into a new MixInSound.
 * Code maps a character to its dot-dash string, or to a single space for anything else.
 */
#include "audio/Morse.h"

namespace olvek {

int Morse::Unit(int speed) {
  if (speed < 1) speed = 1;
  // At 12 words per minute this gives 60000 / 480 = 125 ms.
  return 60000 / (40 * speed);
}

const char* Morse::Code(char c) {
  static const char* const kLetters[26] = {
      ".-",   "-...", "-.-.", "-..",  ".",   "..-.", "--.",  "....", "..",  ".---", "-.-",  ".-..", "--",
      "-.",   "---",  ".--.", "--.-", ".-.", "...",  "-",    "..-",  "...-", ".--", "-..-", "-.--", "--.."};
  static const char* const kDigits[10] = {"-----", ".----", "..---", "...--", "....-",
                                          ".....", "-....", "--...", "---..", "----."};
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '/') return "-..-.";
  if (c == '?') return "..--..";
  // MakeMorse's element lambda turns this space into a word gap.
  return " ";
}

bool Morse::HasCode(const std::string& text) {
  for (char c : text)
    if (Code(c)[0] != ' ') return true;
  return false;
}

void Morse::Setup(int frequency, int speed, int volume) {
  const int unit = Unit(speed);
  MixInSound symbolGap;
  // A fifth of a unit after every dot and dash: 25 ms, or 200 samples, at 125 ms.
  symbolGap.MakeSilence(unit / 5);
  m_Frequency = frequency;
  m_Speed = speed;
  // Every character, the word gap included, is followed by this letter gap.
  m_LetterGap.MakeSilence(3 * unit / 2);
  m_WordGap.MakeSilence(3 * unit);
  m_Dot.MakeTone(frequency, unit, volume, unit / 4, unit / 4);
  m_Dot.Append(symbolGap);
  m_Dash.MakeTone(frequency, 3 * unit, volume, unit / 4, unit / 4);
  m_Dash.Append(symbolGap);
}

std::unique_ptr<MixInSound> Morse::MakeMorse(const std::string& text) const {
  auto sound = std::make_unique<MixInSound>();
  // Empty text becomes one space, so the sound is a word gap and a letter gap rather than nothing.
  const std::string generated = text.empty() ? std::string(" ") : text.substr(0, kMaxCharacters);
  auto element = [&](char symbol) -> const MixInSound& {
    if (symbol == '.') return m_Dot;
    if (symbol == '-') return m_Dash;
    return m_WordGap;
  };
  // Sizes are summed first so that the single reserve spares the appends below from reallocating.
  size_t total = 0;
  for (char c : generated) {
    for (const char* symbol = Code(c); *symbol != '\0'; ++symbol) total += element(*symbol).samples.size();
    total += m_LetterGap.samples.size();
  }
  sound->samples.reserve(total);
  for (char c : generated) {
    for (const char* symbol = Code(c); *symbol != '\0'; ++symbol) sound->Append(element(*symbol));
    sound->Append(m_LetterGap);
  }
  return sound;
}

int Morse::Frequency() const {
  return m_Frequency;
}

int Morse::Speed() const {
  return m_Speed;
}

}  // namespace olvek
