// olvek-tool's audio commands; each returns the process exit status
// (0 done, 1 the input could not be processed, 2 wrong usage).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace olvek::tool {

int DtmfCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int MorseCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int EncodeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int DecodeAudioCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int CtcssCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ConditionCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace olvek::tool
