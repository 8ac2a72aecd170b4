// olvek-tool: operators' helpers around the gateway's own library code.
// The commands that drive a gateway or its rig (ctl, unkey) need Qt's bus,
// serial port and event loop, and Hamlib: they run in a program of their
// own, olvek-tool-ctl, so that the file commands start without loading them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Version.h"
#include "olvek-tool/AudioCommands.h"
#include "olvek-tool/DecodeStream.h"

namespace {

// Printed for help, after an unknown command and after bad decode arguments. The per-command usage
// lines live in the command functions and have to be kept in step with this text.
const char* const kUsage =
    "Usage: olvek-tool COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  decode [FILE]   read a raw Vyra byte stream (a capture of what a server\n"
    "                  sent) from FILE or standard input and print one line per\n"
    "                  message; ends with \"end\" (exit 0) at a message boundary,\n"
    "                  or \"error N\" / \"error refused\" (exit 1) where reading fails\n"
    "\n"
    "  dtmf FILE.wav [--gain N]\n"
    "                  decode DTMF digits in a recording as the gateway would\n"
    "                  (gain 0..31999 for all eight tones, default 3000); prints\n"
    "                  each digit with the time in ms of the block that reported it\n"
    "  morse TEXT -o OUT.wav [--wpm N] [--freq HZ] [--volume N]\n"
    "                  render TEXT in Morse (defaults 18 WPM, 650 Hz, 5000) as\n"
    "                  16-bit mono 8000 Hz WAV\n"
    "  encode IN.wav -o OUT\n"
    "                  code a WAV file into consecutive 198-byte GSM sound payloads\n"
    "  decode-audio IN -o OUT.wav\n"
    "                  turn 198-byte sound payloads back into 8000 Hz WAV\n"
    "  ctcss FILE.wav [--hz F]\n"
    "                  every 100 ms, the sub-audible tone found in a recording\n"
    "                  (any of the 50 standard tones, or only F) and its level,\n"
    "                  or \"none\"\n"
    "  condition IN.wav OUT.wav --rx [--high-pass] [--deemphasis] [--agc]\n"
    "  condition IN.wav OUT.wav --tx [--preemphasis] [--limit DBFS] [--ctcss HZ]\n"
    "                                [--ctcss-level DBFS]\n"
    "                  run a recording through the gateway's receive or transmit\n"
    "                  conditioning (8000 Hz; the tone -20 dBFS unless said)\n"
    "\n"
    "  ctl status|connect|disconnect|change SERVER ROOM PORT|watch [--bus system]\n"
    "                  drive a running gateway over D-Bus: status prints its\n"
    "                  state, server, room, talker, keying and stations; watch\n"
    "                  prints its signals until interrupted\n"
    "\n"
    "  unkey [--config PATH]\n"
    "                  open the configured keying port, put it at the unkeyed\n"
    "                  level and leave it so (run it after the gateway stops)\n"
    "\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n";

// Reads FILE, or standard input when no argument is given or it is "-". A file that cannot be
// opened exits 2, unlike DecodeStream's 1 for content it cannot read.
int Decode(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::cerr << "olvek-tool decode: too many arguments\n" << kUsage;
    return 2;
  }
  int fd = STDIN_FILENO;
  if (!args.empty() && args[0] != "-") {
    // O_CLOEXEC keeps the descriptor out of any program this process goes on to execute.
    fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::cerr << "olvek-tool decode: cannot open " << args[0] << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  const int status = olvek::tool::DecodeStream(fd, std::cout);
  // Standard input is left open; only a descriptor opened here is closed.
  if (fd != STDIN_FILENO) ::close(fd);
  return status;
}

// Where olvek-tool-ctl is: beside this program in the build tree, and
// under libexec once installed.
std::filesystem::path ControlProgram() {
  // The error_code overloads keep the filesystem calls from throwing. If /proc/self/exe cannot be
  // read, the search starts from the current directory instead.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  const std::filesystem::path beside = folder / "olvek-tool-ctl";
  // An error from exists counts as the program being absent.
  if (std::filesystem::exists(beside, error)) return beside;
  // Otherwise the path given at build time relative to this program's folder; lexically_normal
  // folds its "." and ".." steps without touching the filesystem.
  return (folder / OLVEK_TOOL_CTL_FROM_BINDIR).lexically_normal();
}

// Runs the command in olvek-tool-ctl, which takes this program's place:
// the same arguments, streams and exit status.
int RunInControlProgram(char** argv) {
  const std::filesystem::path program = ControlProgram();
  ::execv(program.c_str(), argv);
  // execv returns only when it fails. On success olvek-tool-ctl replaces this process with argv
  // unchanged, so argv[1] still names the command it dispatches on.
  std::cerr << "olvek-tool: cannot run " << program.string() << ": " << std::strerror(errno) << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // With no arguments the usage goes out with exit 2; an explicit help request exits 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version") {
    std::cout << "olvek-tool " << olvek::kVersionText << "\n";
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "decode") return Decode(args);
  if (command == "dtmf") return olvek::tool::DtmfCommand(args, std::cout, std::cerr);
  if (command == "morse") return olvek::tool::MorseCommand(args, std::cout, std::cerr);
  if (command == "encode") return olvek::tool::EncodeCommand(args, std::cout, std::cerr);
  if (command == "ctl" || command == "unkey") {
    // exec replaces the process without flushing C++ streams, so anything still buffered in
    // std::cout would be lost.
    std::cout.flush();
    return RunInControlProgram(argv);
  }
  if (command == "decode-audio") return olvek::tool::DecodeAudioCommand(args, std::cout, std::cerr);
  if (command == "ctcss") return olvek::tool::CtcssCommand(args, std::cout, std::cerr);
  if (command == "condition") return olvek::tool::ConditionCommand(args, std::cout, std::cerr);
  // Any other word, including an option given before a command, is an unknown command and exits 2.
  std::cerr << "olvek-tool: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
