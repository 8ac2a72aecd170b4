#include "rig/Rig.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "rig/KeyingLog.h"

namespace olvek {

int BaudRateFor(int method) { return method == static_cast<int>(KeyingMethod::Harkel) ? 300 : 2400; }

Rig::Rig(Events events, const Clock& clock, PortOpener open)
    : m_Events(std::move(events)), m_Clock(clock), m_Open(std::move(open)) {
  QObject::connect(&m_SquelchTimer, &QTimer::timeout, &m_Context, [this] { CheckSquelchLine(); });
  m_UnkeyRetry.setInterval(keying_log::kRetryMs);
  QObject::connect(&m_UnkeyRetry, &QTimer::timeout, &m_Context, [this] { TryUnkey(); });
}

Rig::~Rig() { Close(); }

void Rig::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(&m_Context, std::move(work), Qt::QueuedConnection);
}

void Rig::StartCat() {
  CatSettings cat = m_Config.cat;
  cat.squelchFromDcd = m_Config.squelchLine == SquelchLine::CatDcd;
  CatRig::Events events;
  events.squelch = [this](bool open) { Post([this, open] { m_Events.squelch(open); }); };
  events.failed = [this](const std::string& detail) {
    Post([this, detail] { m_Events.portError("Cannot Open CAT Port", detail); });
  };
  events.log = [this](const std::string& line) { Post([this, line] { m_Events.log(line); }); };
  m_Cat = std::make_unique<CatRig>(cat, std::move(events));
  m_Cat->Start();
  m_Events.log("rig keying by CAT, Hamlib model " + std::to_string(cat.model) + " on " + cat.device);
}

void Rig::StartEdge() {
  const auto method = static_cast<KeyingMethod>(m_Config.method);
  const bool hid = method == KeyingMethod::Cm108 ||
                   (method != KeyingMethod::Gpio && m_Config.squelchLine == SquelchLine::Cm108);
  m_EdgeKeys = method == KeyingMethod::Cm108 || method == KeyingMethod::Gpio;
  const bool squelch = m_Config.squelchLine == (hid ? SquelchLine::Cm108 : SquelchLine::Gpio);
  std::unique_ptr<EdgeLines> lines;
  bool pttActiveLow = false, squelchActiveLow = false;
  std::string device;
  if (hid) {
    device = m_Config.hid.device.empty() ? FindCm108Hidraw(m_Config.hid.alsaPcm) : m_Config.hid.device;
    FdOwner fd(device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
      m_Events.portError("Cannot Open HID Device",
                         device.empty() ? "no CM108-family device found" : device + ": " + std::strerror(errno));
      return;
    }
    lines = MakeCm108Lines(std::move(fd), m_Config.hid.pttPin, m_Config.hid.cosBit);
    squelchActiveLow = m_Config.hid.cosReversed;
  } else {
    const auto& gpio = m_Config.gpio;
    std::string error;
    device = gpio.chip;
    lines = MakeGpioLines(gpio.chip, m_EdgeKeys ? gpio.ptt : -1, gpio.pttActiveLow, squelch ? gpio.cos : -1, error);
    if (!lines) {
      m_Events.portError("Cannot Open GPIO Lines", error);
      return;
    }
    pttActiveLow = gpio.pttActiveLow;
    squelchActiveLow = gpio.cosActiveLow;
  }
  m_Edge = std::make_unique<EdgeRig>(std::move(lines), pttActiveLow, squelchActiveLow, squelch,
                                     [this](bool open) { Post([this, open] { m_Events.squelch(open); }); });
  if (m_EdgeKeys) {
    m_Keyer = std::make_unique<EdgeKeyer>(*m_Edge);
    m_KeyingDevice = hid ? device : device + " line " + std::to_string(m_Config.gpio.ptt);
  }
  m_Events.log(std::string(hid ? "rig keying and squelch on HID device " : "rig keying and squelch on GPIO ") + device);
}

void Rig::Configure(const RigConfig& config) {
  Close();
  m_Config = config;
  m_UnkeyFailures = 0;
  m_KeyingDevice.clear();
  m_Keyer = std::make_unique<SilentKeyer>();
  const auto method = static_cast<KeyingMethod>(config.method);
  if (method == KeyingMethod::Cat) StartCat();
  if (method == KeyingMethod::Cm108 || method == KeyingMethod::Gpio || config.squelchLine == SquelchLine::Cm108 ||
      config.squelchLine == SquelchLine::Gpio)
    StartEdge();
  const bool needsPort = method == KeyingMethod::Ilink || method == KeyingMethod::SerialLine ||
                         method == KeyingMethod::Harkel;
  if (needsPort) {
    // From the moment the port opens, RTS and DTR rest as the wiring asks:
    // asserted when inverted (REV=1), both inactive when straight, for the
    // boards as for line keying.
    const bool linesAsserted = LineKeyer::RestingLevel(config.reversed);
    auto opened = m_Open(config.keyingDevice, BaudRateFor(config.method), linesAsserted, linesAsserted);
    if (!opened.lines) {
      m_Events.portError(opened.error, opened.detail);
      return;
    }
    m_Events.log("rig keying port " + config.keyingDevice + " open");
    if (!opened.warning.empty()) m_Events.log("rig keying: " + opened.warning);
    m_KeyingDevice = config.keyingDevice;
    if (method == KeyingMethod::Harkel) {
      m_Board = std::make_unique<HarkelBoard>(
          std::move(opened.lines), config.harkel, m_Clock,
          [this](bool open) { Post([this, open] { m_Events.squelch(open); }); },
          [this](const std::string& line) { Post([this, line] { m_Events.log(line); }); });
      m_Board->Start();
    } else {
      m_Lines = std::move(opened.lines);
      // Where a dropped line would key the radio, the lines keep their
      // level when the port closes; where it unkeys, the kernel's drop stays,
      // which also unkeys the radio if the program dies while keyed.
      if (method == KeyingMethod::SerialLine) {
        const WriteResult kept = m_Lines->KeepLinesOnClose(config.reversed);
        if (!kept.Ok())
          m_Events.log("rig keying: cannot set what " + config.keyingDevice + " does with its lines at close (" +
                       kept.Reason() + ")");
      }
      if (method == KeyingMethod::Ilink)
        m_Keyer = std::make_unique<IlinkKeyer>(*m_Lines);
      else
        m_Keyer = std::make_unique<LineKeyer>(*m_Lines, config.line, config.reversed);
    }
  }
  const bool lineSquelch = config.squelchLine == SquelchLine::Cts || config.squelchLine == SquelchLine::Dsr;
  if (method == KeyingMethod::SerialLine && lineSquelch && m_Lines) {
    const bool level = config.squelchLine == SquelchLine::Cts ? m_Lines->Cts() : m_Lines->Dsr();
    m_Squelch.emplace(config.squelchReversed, level);
    m_SquelchTimer.start(50);
  }
  Unkey();
}

void Rig::CheckSquelchLine() {
  if (!m_Squelch || !m_Lines) return;
  const bool level = m_Config.squelchLine == SquelchLine::Cts ? m_Lines->Cts() : m_Lines->Dsr();
  switch (m_Squelch->Check(level)) {
    case LineSquelch::Change::Opened: m_Events.squelch(true); break;
    case LineSquelch::Change::Closed: m_Events.squelch(false); break;
    case LineSquelch::Change::None: break;
  }
}

void Rig::NoteLastUnkey(const WriteResult& result, const std::string& device) {
  if (result.Ok()) return;
  m_Events.log(keying_log::CannotUnkeyBeforeClosing(device, result.Reason()));
  ++m_UnkeyFailures;
}

void Rig::Close() {
  m_SquelchTimer.stop();
  m_Squelch.reset();
  m_UnkeyRetry.stop();
  if (m_Keyer) {
    // The last attempt; no retry follows it.
    const WriteResult last = m_Keyer->Unkey();
    if (last.Ok() && m_UnkeyFailures > 0)
      m_Events.log(keying_log::SetAfter(false, m_KeyingDevice, m_UnkeyFailures + 1));
    if (last.Ok()) m_UnkeyFailures = 0;
    NoteLastUnkey(last, m_KeyingDevice);
  }
  if (m_Board) {
    m_Board->SetKeyed(false);
    NoteLastUnkey(m_Board->Stop(), "the Harkel board on " + m_KeyingDevice);  // releases the board
    m_Board.reset();
  }
  if (m_Cat) {
    m_Cat->SetKeyed(false);
    NoteLastUnkey(m_Cat->Stop(), m_Cat->Name());  // unkeys the rig
    m_Cat.reset();
  }
  m_Keyer.reset();  // before the edge lines it may key
  if (m_Edge) {
    (void)m_Edge->Stop();  // and unkeys once more; the keyer's attempt above is the one reported
    m_Edge.reset();
  }
  m_Lines.reset();
}

void Rig::Key() {
  // Keying again ends the wait for an unkey.
  m_UnkeyRetry.stop();
  m_UnkeyFailures = 0;
  if (m_Keyer) {
    const WriteResult result = m_Keyer->Key();
    if (!result.Ok()) m_Events.log(keying_log::CannotSet(true, m_KeyingDevice, result.Reason(), false));
  }
  if (m_Board) m_Board->SetKeyed(true);
  if (m_Cat) m_Cat->SetKeyed(true);
}

void Rig::Unkey() {
  if (m_Board) m_Board->SetKeyed(false);
  if (m_Cat) m_Cat->SetKeyed(false);
  TryUnkey();
}

void Rig::TryUnkey() {
  if (!m_Keyer) return;
  const WriteResult result = m_Keyer->Unkey();
  if (result.Ok()) {
    if (m_UnkeyFailures > 0) m_Events.log(keying_log::SetAfter(false, m_KeyingDevice, m_UnkeyFailures + 1));
    m_UnkeyFailures = 0;
    m_UnkeyRetry.stop();
    return;
  }
  if (m_UnkeyFailures++ == 0) {
    m_Events.log(keying_log::CannotSet(false, m_KeyingDevice, result.Reason(), true));
    m_UnkeyRetry.start();
  }
}

void Rig::SetHarkelSquelchLevel(int level) {
  m_Config.harkel.squelchLevel = level;
  if (m_Board) m_Board->SetSquelchLevel(level);
}

}  // namespace olvek
