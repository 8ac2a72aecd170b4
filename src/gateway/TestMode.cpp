/*
 * Reads the room and callsign from a test command line, and maps a random roll to what the
 * operator does next.
 */
#include "gateway/TestMode.h"

#include <sstream>

namespace olvek {

std::optional<TestCommand> ParseTestCommand(const std::string& commandLine) {
  if (commandLine.empty() || commandLine[0] != '#') return std::nullopt;
  std::istringstream words(commandLine.substr(1));
  TestCommand command;
  // A missing word leaves its field empty, so "#100" gives room 100 and keeps the stored callsign.
  words >> command.room >> command.callsign;
  return command;
}

TestAction ChooseTestAction(int roll, bool online, bool connecting) {
  const TestAction offline = connecting ? TestAction::None : TestAction::Connect;
  // For example, a roll of 3 while offline and not connecting gives Connect.
  if (roll >= 4) return (online || connecting) ? TestAction::ToggleCarrier : TestAction::Connect;
  if (roll >= 2) return online ? TestAction::ChangeRoom : offline;
  return online ? TestAction::Disconnect : offline;
}

}  // namespace olvek
