// Keying the transmitter: one small class per method behind one interface.
#pragma once

#include <cstdint>

#include "rig/SerialLines.h"

namespace olvek {

class Keyer {
 public:
  virtual ~Keyer() = default;
  virtual void Key() = 0;
  virtual void Unkey() = 0;
};

// The continuous keying tone (mixed in by the sound output) and VOX (the
// radio keys itself) need nothing on a port; so does the Harkel board,
// whose own thread keeps it keyed.
class SilentKeyer : public Keyer {
 public:
  void Key() override {}
  void Unkey() override {}
};

// The iLink board: "T" keys, "R" releases.
class IlinkKeyer : public Keyer {
 public:
  explicit IlinkKeyer(SerialLines& lines) : m_Lines(lines) {}
  void Key() override { m_Lines.WriteByte('T'); }
  void Unkey() override { m_Lines.WriteByte('R'); }

 private:
  SerialLines& m_Lines;
};

enum class KeyingLine { Rts, Dtr };

// RTS or DTR of a serial port. Reversed (the usual wiring), the line is
// asserted at rest and cleared while keyed.
class LineKeyer : public Keyer {
 public:
  LineKeyer(SerialLines& lines, KeyingLine line, bool reversed) : m_Lines(lines), m_Line(line), m_Reversed(reversed) {}
  void Key() override { Set(!m_Reversed); }
  void Unkey() override { Set(m_Reversed); }
  // The level of the line while unkeyed.
  static bool RestingLevel(bool reversed) { return reversed; }

 private:
  void Set(bool asserted) {
    if (m_Line == KeyingLine::Rts)
      m_Lines.SetRts(asserted);
    else
      m_Lines.SetDtr(asserted);
  }
  SerialLines& m_Lines;
  KeyingLine m_Line;
  bool m_Reversed;
};

}  // namespace olvek
