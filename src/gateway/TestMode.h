// The unattended test mode: "#room call" on the command line, then a random
// operator action every few seconds.
#pragma once

#include <optional>
#include <random>
#include <string>

namespace olvek {

struct TestCommand {
  std::string room;      // empty: keep the stored room
  std::string callsign;  // empty: keep the stored callsign
};

// The room and callsign of a command line starting with '#': the first two
// words after the hash, blanks of any length around them. None for any
// other command line.
std::optional<TestCommand> ParseTestCommand(const std::string& commandLine);

enum class TestAction { None, Connect, ToggleCarrier, ChangeRoom, Disconnect };

// What a step does for a roll of 0..9: mostly keying, sometimes another
// room, now and then a disconnect; offline it connects.
TestAction ChooseTestAction(int roll, bool online, bool connecting);

class TestMode {
 public:
  explicit TestMode(unsigned seed) : m_Random(seed) {}
  TestAction Next(bool online, bool connecting) {
    return ChooseTestAction(static_cast<int>(m_Random() % 10), online, connecting);
  }
  // One of the test rooms "100" to "109".
  std::string RandomRoom() { return std::to_string(100 + m_Random() % 10); }

 private:
  std::mt19937 m_Random;
};

}  // namespace olvek
