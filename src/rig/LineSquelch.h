// The receiver's squelch on a serial port's CTS or DSR line. It opens at
// once when the line goes to the open level, and closes only when the line
// has stayed away from it for ten checks in a row (half a second at the
// 50 ms check rhythm), so a short drop in a weak signal is ignored.
#pragma once

namespace olvek {

class LineSquelch {
 public:
  static constexpr int kClosingChecks = 10;

  // `openLevel` is the line level of an open squelch (the "inverted"
  // setting); `level` the line as it is now.
  LineSquelch(bool openLevel, bool level) : m_OpenLevel(openLevel), m_Recorded(level) {}

  enum class Change { None, Opened, Closed };
  // One check, with the line's level now.
  Change Check(bool level);
  // The level the line settled at last.
  bool Recorded() const { return m_Recorded; }

 private:
  bool m_OpenLevel;
  bool m_Recorded;
  int m_ChecksLeft = 0;  // counting down to a close
};

}  // namespace olvek
