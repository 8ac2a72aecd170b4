// olvek: the gateway, in its window or headless on a Qt core event loop.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <clocale>
#include <cstring>
#include <csignal>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/HeadlessLog.h"
#include "app/MixerFollower.h"
#include "app/HeadlessOperator.h"
#include "app/ServiceNotifier.h"
#include "automation/GatewayBusObject.h"
#include "core/Trace.h"
#include "core/Version.h"
#include "gateway/GatewayController.h"
#include "platform/AlsaMixer.h"
#include "platform/AlsaSoundDevice.h"
#include "platform/HttpReachabilityCheck.h"
#include "platform/Log.h"
#include "platform/SimulatedRadio.h"
#include "platform/VolumeSerial.h"
#include "rig/RigRegistry.h"
#include "session/ServerSession.h"
#include "ui/MainWindow.h"
#include "ui/WindowOperator.h"
#include "web/WebServer.h"

namespace {

int g_SignalPipe[2] = {-1, -1};

// One byte per signal; the main thread reads which it was.
constexpr char kShutdownByte = 's';
constexpr char kHandOffByte = 'h';

void OnSignal(int signal) {
  const char b = signal == SIGUSR1 ? kHandOffByte : kShutdownByte;
  (void)!::write(g_SignalPipe[1], &b, 1);
}

bool Given(int argc, char** argv, std::initializer_list<const char*> options) {
  for (int i = 1; i < argc; ++i)
    for (const char* option : options)
      if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

// Whether Qt can open a window here: a display, or a platform chosen by hand.
bool DisplayThere() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe (the log's reader gone) is an error to handle,
  // not a death with the transmitter keyed.
  ::signal(SIGPIPE, SIG_IGN);
  // A stop asked for while the gateway starts waits until it can close as
  // it should; the threads started meanwhile keep them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&stopSignals, signal);
  ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // The window unless asked for none; help and the version need no display.
  const bool windowed = !Given(argc, argv, {"--headless", "--help", "-h", "--help-all", "-?", "--version", "-v"});
  if (windowed && !DisplayThere()) {
    std::fprintf(stderr, "olvek: no display to open the window on; run \"olvek --headless\" instead\n");
    return 2;
  }
  std::unique_ptr<QCoreApplication> application =
      windowed ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication& app = *application;
  // Hamlib keeps the name of the numeric locale while it switches to "C"
  // and back; the switch frees that name unless the locale already is "C",
  // and Hamlib then restores a freed string. So "C" it is, for the whole
  // program (nothing here formats numbers by locale), set after Qt has set
  // the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  QCoreApplication::setApplicationName("olvek");
  QCoreApplication::setApplicationVersion(olvek::kVersionText);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "OLVEK, a gateway between a radio and the Vyra voice conference network.\n"
      "COMMAND is a room to join at once, or \"#room call\" for the unattended test mode.\n"
      "Headless, it connects at start to the server and room of its settings, and keeps\n"
      "trying until it is in; the window waits for Connect.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption headless("headless", "Run without a window, logging to standard output.");
  const QCommandLineOption config("config", "Settings file (default $XDG_CONFIG_HOME/olvek/olvek.ini).", "PATH");
  const QCommandLineOption trace("trace", "Write diagnostic trace lines to standard error.");
  const QCommandLineOption logFile("log", "Append the log to FILE as well.", "FILE");
  const QCommandLineOption rxWav("rx-wav", "Simulated radio: the receiver plays FILE once, then silence.", "FILE");
  const QCommandLineOption rxLoop("rx-loop", "Simulated radio: repeat the --rx-wav file.");
  const QCommandLineOption txWav("tx-wav", "Simulated radio: record what is transmitted into FILE.", "FILE");
  const QCommandLineOption bus("bus", "D-Bus for automation: session (the default), system or none.", "BUS",
                               "session");
  const QCommandLineOption connectNow("connect", "With the window: connect at start, as headless does.");
  const QCommandLineOption noConnect("no-connect", "Headless: stay offline until told to connect.");
  parser.addOptions({headless, config, trace, logFile, rxWav, rxLoop, txWav, bus, connectNow, noConnect});
  parser.addPositionalArgument("COMMAND", "A room, or \"#room call\".", "[COMMAND]");
  parser.process(app);

  olvek::Log log;
  if (parser.isSet(logFile)) {
    if (const olvek::Status opened = log.OpenFile(parser.value(logFile).toStdString()); !opened) {
      std::fprintf(stderr, "olvek: cannot open the log file %s\n", opened.Reason().c_str());
      return 2;
    }
  }
  if (parser.isSet(trace)) olvek::TraceToStderr();
  if (parser.isSet(rxLoop) && !parser.isSet(rxWav)) {
    std::fprintf(stderr, "olvek: --rx-loop needs --rx-wav\n");
    return 2;
  }
  const QString busName = parser.value(bus);
  if (busName != "session" && busName != "system" && busName != "none") {
    std::fprintf(stderr, "olvek: --bus takes session, system or none, not %s\n", busName.toLocal8Bit().constData());
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) {
    std::fprintf(stderr, "olvek: one COMMAND at most; quote \"#room call\"\n");
    return 2;
  }
  if (parser.isSet(noConnect) && (parser.isSet(connectNow) || !positional.isEmpty())) {
    std::fprintf(stderr, "olvek: --no-connect goes with neither --connect nor a room to join\n");
    return 2;
  }
  const bool connectAtStart = windowed ? parser.isSet(connectNow) : !parser.isSet(noConnect);

  const std::string configPath =
      parser.isSet(config) ? parser.value(config).toStdString() : olvek::SettingsStore::DefaultPath();
  olvek::SettingsStore store(configPath);
  if (const olvek::Status readable = store.Readable(); !readable) {
    // Starting on the defaults would connect to the public server and then
    // overwrite the file; neither is what its owner wants.
    std::fprintf(stderr, "olvek: cannot read the settings file %s: %s\n", configPath.c_str(),
                 readable.Reason().c_str());
    return 1;
  }
  olvek::HeadlessOperator headlessOperator;
  olvek::WindowOperator windowOperator;
  olvek::OperatorInterface& ui =
      windowed ? static_cast<olvek::OperatorInterface&>(windowOperator) : headlessOperator;
  auto logLine = [&log](const std::string& line) { log.Line(line); };

  // The sound card: the simulated radio when asked for, else ALSA as the
  // gateway's settings stand at every open (a new choice applies at the
  // next one).
  std::unique_ptr<olvek::SoundDevice> capture, playback;
  const olvek::GatewayState* gatewayState = nullptr;  // set once the gateway is made, before any open
  auto alsaName = [&gatewayState] {
    if (!gatewayState) return std::string();
    const olvek::RigSettings& rig = gatewayState->Status().rigSettings;
    return olvek::AlsaPcmNameForSetting(rig.soundCard, rig.soundDevice);
  };
  const bool simulated = parser.isSet(rxWav) || parser.isSet(txWav);
  if (simulated) {
    auto in = std::make_unique<olvek::SimulatedCapture>(parser.value(rxWav).toStdString(), parser.isSet(rxLoop), logLine);
    auto out = std::make_unique<olvek::SimulatedPlayback>(parser.value(txWav).toStdString(), logLine);
    if (!in->Load() || !out->OpenRecording()) return 1;
    capture = std::move(in);
    playback = std::move(out);
  } else {
    auto target = [alsaName] { return olvek::PcmTarget{alsaName(), ""}; };
    capture = std::make_unique<olvek::AlsaSoundDevice>(olvek::SoundDirection::Capture, target);
    playback = std::make_unique<olvek::AlsaSoundDevice>(olvek::SoundDirection::Playback, target);
  }

  log.Line(std::string("olvek ") + olvek::kVersionText + " starting; settings in " + configPath);
  olvek::GatewayController::Options options;
  options.makeSession = [](const olvek::SessionSettings& settings, int id, olvek::SessionEvents& events,
                           QObject& context, olvek::MsgQueue<olvek::SoundPacket>& sound, olvek::Wakeup& wake) {
    return std::make_unique<olvek::ServerSession>(settings, id, events, context, sound, wake);
  };
  options.makeRig = [](const olvek::SettingsSection& txCtrl, olvek::RigEnvironment environment) {
    return olvek::RigRegistry().Build(txCtrl, std::move(environment));
  };
  options.makeReachabilityCheck = [] { return std::make_unique<olvek::HttpReachabilityCheck>(); };
  options.volumeSerial = olvek::VolumeSerial();
  olvek::GatewayController gateway(store, ui, *capture, *playback, std::move(options));
  gatewayState = &gateway.State();
  const olvek::RigSettings rig = gateway.State().Status().rigSettings;
  const bool lineIn = gateway.State().Status().settings.lineIn != 0;
  // The automatic level control acts on the capture volume, window or not;
  // the simulated radio has no mixer.
  if (!simulated) gateway.SetCaptureVolume(olvek::OpenMixerControls(rig.soundCard, rig.soundDevice, lineIn).capture);
  const olvek::GatewayState& state = gateway.State();  // every face reads it, and changes it only by commands
  olvek::HeadlessLog headlessLog(state, log);

  // Automation: one more face, on the bus asked for when there is one.
  std::unique_ptr<olvek::GatewayBusObject> automation;
  if (busName != "none") {
    const QDBusConnection connection =
        busName == "system" ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
    automation = std::make_unique<olvek::GatewayBusObject>(state, gateway, connection);
    if (const olvek::Status registered = automation->Register(); !registered) {
      log.Line("automation off: " + registered.Reason());
      automation.reset();
    } else {
      log.Line("automation on the " + busName.toStdString() + " bus as " + olvek::kBusService);
    }
  }
  if (!simulated) log.Line("sound card: ALSA " + alsaName());

  // The web page: one more face, when section WEB asks for it and it is safe.
  std::unique_ptr<olvek::WebServer> web;
  const olvek::WebSettingsReading webReading = olvek::ReadWebSettings(store.Section("WEB"), store.Path());
  for (const std::string& note : webReading.notes) log.Line(note, olvek::Severity::Warning);
  if (webReading.on) {
    web = std::make_unique<olvek::WebServer>(state, gateway, webReading.settings,
                                             olvek::SteadyClock::Instance());
    if (!web->Start()) {
      log.Line("web page off: cannot listen on " + webReading.settings.listen + " port " +
                   std::to_string(webReading.settings.port),
               olvek::Severity::Error);
      web.reset();
    }
  }
  if (web || !webReading.on) log.Line(webReading.why, webReading.severity);

  // SIGINT, SIGTERM and SIGHUP (a closed terminal, a service manager's
  // reload) close the gateway as closing the window does: unkeyed, saved.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_SignalPipe) != 0) return 1;
  QSocketNotifier notifier(g_SignalPipe[0], QSocketNotifier::Read);
  bool closing = false;
  std::unique_ptr<olvek::MainWindow> window;
  olvek::ServiceNotifier serviceManager;
  auto shutDown = [&] {
    if (closing) return;
    closing = true;
    serviceManager.Stopping();
    log.Line("shutting down");
    if (window) window->SaveGeometry();
    gateway.Shutdown([&] {
      log.Line("stopped");
      QCoreApplication::exit(0);
    });
  };
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char b = kShutdownByte;
    if (::read(g_SignalPipe[0], &b, 1) == 1 && b == kHandOffByte) {
      if (!closing) (void)gateway.HandOff();  // the gateway logs what it did with the file
      return;
    }
    shutDown();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &sa, nullptr);
  // SIGUSR1: another program left a hand-off file beside the settings.
  ::sigaction(SIGUSR1, &sa, nullptr);
  ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);

  if (windowed) {
    // The sound card's mixer; the simulated radio has none.
    olvek::MainWindow::MixerControls mixer;
    if (!simulated) {
      auto controls = olvek::OpenMixerControls(rig.soundCard, rig.soundDevice, lineIn);
      mixer.input = std::move(controls.capture);
      mixer.output = std::move(controls.output);
    }
    window = std::make_unique<olvek::MainWindow>(gateway.State(), gateway, std::move(mixer));
    windowOperator.SetParent(window.get());
    // While an automation client holds the gateway, closing the window
    // hides it; the gateway ends once the last client has gone.
    window->SetCloseRequest([&] {
      if (automation && automation->HasClients()) {
        log.Line("window hidden: an automation client holds the gateway");
        window->hide();
        automation->SetClientsGone(shutDown);
        return;
      }
      shutDown();
    });
    window->show();
  }
  // Another card in the rig setup: the level control and the faders act on
  // its mixer from then on, as the sound device does from its next opening.
  std::optional<olvek::MixerFollower> mixerFollower;
  if (!simulated)
    mixerFollower.emplace(state, [&](int soundCard, const std::string& soundDevice) {
      gateway.SetCaptureVolume(olvek::OpenMixerControls(soundCard, soundDevice, lineIn).capture);
      if (!window) return;
      auto controls = olvek::OpenMixerControls(soundCard, soundDevice, lineIn);
      window->UseMixer({std::move(controls.capture), std::move(controls.output)});
    });
  gateway.Initialise(positional.isEmpty() ? std::string() : positional[0].toStdString(), connectAtStart);
  serviceManager.Ready();
  return app.exec();
}
