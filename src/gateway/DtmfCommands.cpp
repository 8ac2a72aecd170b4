/*
 * Holds the DTMF help text and the matcher that checks the whole digit string against each
 * command.
 */
#include "gateway/DtmfCommands.h"

namespace olvek {

const char* const kDtmfHelpText =
    "DTMF Commands : \n\n*0 \t\t\tGoto First Preset Server/Room.\n*0-9 \t\t\tGoto Preset Server/Room.\n"
    "#<connect code> \t\tConnect to system\n#<disconnect code> \tDisconnect from system\n";

DtmfMatch MatchDtmfCommand(const std::string& digits, const std::string& connectCode,
                           const std::string& disconnectCode) {
  DtmfMatch match;
  match.connect = digits == "#" + connectCode;
  match.disconnect = digits == "#" + disconnectCode;
  // Only exactly two characters make a preset: "*7" gives 7, while "*12" or "*" leaves it at -1.
  if (digits.size() == 2 && digits[0] == '*' && digits[1] >= '0' && digits[1] <= '9') match.preset = digits[1] - '0';
  return match;
}

}  // namespace olvek
