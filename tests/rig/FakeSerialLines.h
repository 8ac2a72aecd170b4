// Serial lines that remember what was done to them.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "rig/SerialLines.h"

namespace olvek::test {

struct FakeLineState {
  bool rts = false, dtr = false, cts = false, dsr = false;
  bool keepOnClose = false;
  bool closed = false;
  std::vector<uint8_t> written;
  std::vector<std::pair<char, bool>> lineChanges;  // ('R' or 'D', level) in order
  // The next writes (lines or bytes) that fail, with this reason.
  int failingWrites = 0;
  std::string failure = "Input/output error";
  int failedWrites = 0;
  // Unplugged: every write fails with EIO, and the port says it is lost.
  bool gone = false;
  // What a board answers to every byte (the Harkel board's level), or
  // nothing when below 0; read on the board's thread.
  std::atomic<int> answer{-1};
};

class FakeSerialLines : public SerialLines {
 public:
  explicit FakeSerialLines(FakeLineState& state, std::string device = "fake")
      : m_State(state), m_Device(std::move(device)) {}
  ~FakeSerialLines() override { m_State.closed = true; }
  Status SetRts(bool a) override {
    if (Fails()) return Status::Failed(m_State.failure);
    m_State.rts = a;
    m_State.lineChanges.push_back({'R', a});
    return Status::Done();
  }
  Status SetDtr(bool a) override {
    if (Fails()) return Status::Failed(m_State.failure);
    m_State.dtr = a;
    m_State.lineChanges.push_back({'D', a});
    return Status::Done();
  }
  bool Cts() override { return m_State.cts; }
  bool Dsr() override { return m_State.dsr; }
  Status WriteByte(uint8_t b) override {
    if (Fails()) return Status::Failed(m_State.failure);
    m_State.written.push_back(b);
    return Status::Done();
  }
  std::optional<uint8_t> ReadByte(int) override {
    const int answer = m_State.answer;
    if (answer < 0) return std::nullopt;
    return static_cast<uint8_t>(answer);
  }
  Status KeepLinesOnClose(bool keep) override {
    m_State.keepOnClose = keep;
    return Status::Done();
  }
  std::string Device() const override { return m_Device; }
  void WhenLost(std::function<void(const std::string&)> lost) override { m_Lost = std::move(lost); }

 private:
  bool Fails() {
    if (m_State.gone) {
      ++m_State.failedWrites;
      if (m_Lost) std::exchange(m_Lost, nullptr)("Input/output error");
      return true;
    }
    if (m_State.failingWrites <= 0) return false;
    --m_State.failingWrites;
    ++m_State.failedWrites;
    return true;
  }
  FakeLineState& m_State;
  std::string m_Device;
  std::function<void(const std::string&)> m_Lost;
};

}  // namespace olvek::test
