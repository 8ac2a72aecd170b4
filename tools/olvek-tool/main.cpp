// olvek-tool: operators' helpers around the gateway's own library code.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "olvek-tool/DecodeStream.h"

namespace {

const char* const kUsage =
    "Usage: olvek-tool COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  decode [FILE]   read a raw Vyra byte stream (a capture of what a server\n"
    "                  sent) from FILE or standard input and print one line per\n"
    "                  message; ends with \"end\" (exit 0) at a message boundary,\n"
    "                  or \"error N\" / \"error refused\" (exit 1) where reading fails\n"
    "\n"
    "  --help          show this text\n";

int Decode(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::cerr << "olvek-tool decode: too many arguments\n" << kUsage;
    return 2;
  }
  int fd = STDIN_FILENO;
  if (!args.empty() && args[0] != "-") {
    fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::cerr << "olvek-tool decode: cannot open " << args[0] << ": " << std::strerror(errno) << "\n";
      return 2;
    }
  }
  const int status = olvek::tool::DecodeStream(fd, std::cout);
  if (fd != STDIN_FILENO) ::close(fd);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "decode") return Decode(args);
  std::cerr << "olvek-tool: unknown command '" << command << "'\n" << kUsage;
  return 2;
}
