// vyra-server: a small local Vyra conference server.
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "core/Trace.h"
#include "core/Version.h"
#include "vyra-server/VyraServer.h"

namespace {

const char* const kUsage =
    "Usage: vyra-server [options]\n"
    "\n"
    "A small Vyra conference server for tests, demos and private use.\n"
    "\n"
    "  --port N            TCP port (default 10024; 0 picks a free one and prints it)\n"
    "  --listen ADDR       IPv4 address to listen on (default 127.0.0.1;\n"
    "                      0.0.0.0 for every interface)\n"
    "  --version N         server version announced to clients (default 113);\n"
    "                      with no N, as the last argument, print this program's\n"
    "                      version\n"
    "  --password TEXT     server password that joins must carry\n"
    "  --ping-interval MS  ping every station this often (default 5000; 0 never)\n"
    "  --id-interval S     ask every station to identify this often (default never)\n"
    "  --no-courtesy       do not ask the other stations for a courtesy signal\n"
    "                      after each turn (gateways then release their\n"
    "                      transmitters after a short wait)\n"
    "  --echo              an ECHO station replays each transmission to its room\n"
    "  --admin-password TEXT  the administrator password (default none: nobody\n"
    "                      can become administrator)\n"
    "  --state FILE        keep the restrictions list in FILE across restarts;\n"
    "                      a FILE that does not read, or is not a regular\n"
    "                      file, stops the start\n"
    "  --trace             print every message received\n"
    "  --help              show this text\n";

// The handler only sets this flag; main polls it.
volatile std::sig_atomic_t g_Quit = 0;
void OnSignal(int) { g_Quit = 1; }

// Advances i past the value it reads. It fails when no argument follows, when any character is not
// a digit, or when the value is below 0 or above 2000000000, which still fits in an int.
bool IntArg(int argc, char** argv, int& i, int& out) {
  if (i + 1 >= argc) return false;
  char* end = nullptr;
  const long v = std::strtol(argv[++i], &end, 10);
  if (*end != '\0' || v < 0 || v > 2000000000) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  olvek::server::ServerOptions options;
  // std::endl flushes after each line, so the log shows promptly even when output is piped.
  options.log = [](const std::string& line) { std::cout << line << std::endl; };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // seconds is reset for each argument and used only by --id-interval.
    int seconds = 0;
    bool ok = true;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--port") {
      ok = IntArg(argc, argv, i, options.port) && options.port <= 65535;
    } else if (a == "--listen" && i + 1 < argc) {
      options.listenAddress = argv[++i];
    } else if (a == "--version" && i + 1 == argc) {
      std::cout << "vyra-server " << olvek::kVersionText << "\n";
      return 0;
    } else if (a == "--version") {
      ok = IntArg(argc, argv, i, options.version);
    } else if (a == "--password" && i + 1 < argc) {
      options.password = argv[++i];
    } else if (a == "--ping-interval") {
      ok = IntArg(argc, argv, i, options.pingIntervalMs);
    } else if (a == "--id-interval") {
      ok = IntArg(argc, argv, i, seconds);
      // The interval is given in seconds on the command line and converted to milliseconds here.
      options.idIntervalMs = seconds * 1000;
    } else if (a == "--no-courtesy") {
      options.courtesy = false;
    } else if (a == "--admin-password" && i + 1 < argc) {
      options.adminPassword = argv[++i];
    } else if (a == "--state" && i + 1 < argc) {
      options.stateFile = argv[++i];
    } else if (a == "--echo") {
      options.echo = true;
    } else if (a == "--trace") {
      olvek::TraceToStderr();
    } else {
      ok = false;
    }
    if (!ok) {
      std::cerr << "vyra-server: bad argument " << a << "\n" << kUsage;
      // The exit codes are 2 for a bad argument, 1 for a failed start and 0 for a normal stop.
      return 2;
    }
  }
  olvek::server::VyraServer server(options);
  if (const olvek::Status started = server.Start(); !started) {
    std::cerr << "vyra-server: " << started.Reason() << "\n";
    return 1;
  }
  // Port() reports the port actually bound, which differs from the option when 0 was given.
  std::cout << "listening on " << options.listenAddress << " port " << server.Port() << std::endl;
  // The handlers are installed only after a successful start; before that, a signal ends the
  // process in the default way.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  while (!g_Quit) ::usleep(100000);
  // Stopping here lets the destructor's own Stop return at once.
  server.Stop();
  return 0;
}
