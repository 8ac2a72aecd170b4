// Keying the transmitter: one small class per method behind one interface.
// Every keying write says whether it was done.
#pragma once

#include <cstdint>

#include "rig/EdgeSquelch.h"
#include "rig/SerialLines.h"
#include "rig/WriteResult.h"

namespace olvek {

class Keyer {
 public:
  virtual ~Keyer() = default;
  virtual WriteResult Key() = 0;
  virtual WriteResult Unkey() = 0;
};

// The continuous keying tone (mixed in by the sound output) and VOX (the
// radio keys itself) need nothing on a port; so does the Harkel board,
// whose own thread keeps it keyed.
class SilentKeyer : public Keyer {
 public:
  WriteResult Key() override { return WriteResult::Done(); }
  WriteResult Unkey() override { return WriteResult::Done(); }
};

// The iLink board: "T" keys, "R" releases.
class IlinkKeyer : public Keyer {
 public:
  explicit IlinkKeyer(SerialLines& lines) : m_Lines(lines) {}
  WriteResult Key() override { return m_Lines.WriteByte('T'); }
  WriteResult Unkey() override { return m_Lines.WriteByte('R'); }

 private:
  SerialLines& m_Lines;
};

enum class KeyingLine { Rts, Dtr };

// RTS or DTR of a serial port. Reversed (the usual wiring), the line is
// asserted at rest and cleared while keyed.
class LineKeyer : public Keyer {
 public:
  LineKeyer(SerialLines& lines, KeyingLine line, bool reversed) : m_Lines(lines), m_Line(line), m_Reversed(reversed) {}
  WriteResult Key() override { return Set(!m_Reversed); }
  WriteResult Unkey() override { return Set(m_Reversed); }
  // The level of the line while unkeyed.
  static bool RestingLevel(bool reversed) { return reversed; }

 private:
  WriteResult Set(bool asserted) {
    return m_Line == KeyingLine::Rts ? m_Lines.SetRts(asserted) : m_Lines.SetDtr(asserted);
  }
  SerialLines& m_Lines;
  KeyingLine m_Line;
  bool m_Reversed;
};

// The PTT output of a CM108-family sound card or of a GPIO line.
class EdgeKeyer : public Keyer {
 public:
  explicit EdgeKeyer(EdgeRig& rig) : m_Rig(rig) {}
  WriteResult Key() override { return m_Rig.Key(); }
  WriteResult Unkey() override { return m_Rig.Unkey(); }

 private:
  EdgeRig& m_Rig;
};

}  // namespace olvek
