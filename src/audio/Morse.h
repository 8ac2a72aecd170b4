// Renders text as Morse code at 8000 Hz.
#pragma once

#include <memory>
#include <string>

#include "audio/MixInSound.h"

namespace olvek {

class Morse {
 public:
  Morse() { Setup(600, 12, 12000); }

  // Rebuilds the element sounds. A speed of 0 (which the setting allows) is
  // taken as 1 word per minute, the slowest real speed.
  void Setup(int frequency, int speed, int volume);
  // A new sound holding the text; every character outside the code table,
  // the space included, stands for a word gap. Text beyond kMaxCharacters
  // is left out, so that no text can take memory without bound.
  std::unique_ptr<MixInSound> MakeMorse(const std::string& text) const;
  static constexpr size_t kMaxCharacters = 300;

  static const char* Code(char c);
  // Whether the text holds anything to send (a character of the code table).
  static bool HasCode(const std::string& text);
  // Length of a dot in milliseconds at `speed` words per minute.
  static int Unit(int speed);

  int Frequency() const;
  int Speed() const;

 private:
  MixInSound m_Dot;
  MixInSound m_Dash;
  MixInSound m_LetterGap;
  MixInSound m_WordGap;
  int m_Frequency = 0;
  int m_Speed = 0;
};

}  // namespace olvek
