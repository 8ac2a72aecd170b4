// Serial lines that remember what was done to them.
#pragma once

#include <deque>
#include <vector>

#include "rig/SerialLines.h"

namespace olvek::test {

struct FakeLineState {
  bool rts = false, dtr = false, cts = false, dsr = false;
  bool keepOnClose = false;
  bool closed = false;
  std::vector<uint8_t> written;
  std::vector<std::pair<char, bool>> lineChanges;  // ('R' or 'D', level) in order
};

class FakeSerialLines : public SerialLines {
 public:
  explicit FakeSerialLines(FakeLineState& state) : m_State(state) {}
  ~FakeSerialLines() override { m_State.closed = true; }
  bool SetRts(bool a) override {
    m_State.rts = a;
    m_State.lineChanges.push_back({'R', a});
    return true;
  }
  bool SetDtr(bool a) override {
    m_State.dtr = a;
    m_State.lineChanges.push_back({'D', a});
    return true;
  }
  bool Cts() override { return m_State.cts; }
  bool Dsr() override { return m_State.dsr; }
  bool WriteByte(uint8_t b) override {
    m_State.written.push_back(b);
    return true;
  }
  std::optional<uint8_t> ReadByte(int) override { return std::nullopt; }
  bool KeepLinesOnClose(bool keep) override {
    m_State.keepOnClose = keep;
    return true;
  }
  std::string Device() const override { return "fake"; }

 private:
  FakeLineState& m_State;
};

}  // namespace olvek::test
