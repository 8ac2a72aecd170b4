#include "rig/HarkelBoard.h"

#include <poll.h>

#include <QThread>

#include <algorithm>

#include "rig/KeyingLog.h"

namespace olvek {

HarkelBoard::HarkelBoard(std::unique_ptr<SerialLines> lines, Settings settings, const Clock& clock,
                         std::function<void(bool open)> onSquelch, std::function<void(const std::string& line)> log,
                         std::function<void(const std::string& fault)> fault)
    : m_Lines(std::move(lines)),
      m_Settings(settings),
      m_Clock(clock),
      m_Squelch(std::move(onSquelch)),
      m_Log(std::move(log)),
      m_Fault(std::move(fault)),
      m_Device(m_Lines ? "the Harkel board on " + m_Lines->Device() : std::string()),
      m_SquelchLevel(settings.squelchLevel),
      m_SinceTransmit(clock) {
  if (!m_Log) m_Log = [](const std::string&) {};
  if (!m_Fault) m_Fault = [](const std::string&) {};
}

HarkelBoard::~HarkelBoard() { (void)Stop(); }

void HarkelBoard::Start() {
  if (m_Thread || !m_Lines) return;
  m_Thread.reset(QThread::create([this] { Run(); }));
  m_Lines->HandTo(m_Thread.get());
  m_Thread->start();
}

Status HarkelBoard::Stop() {
  m_Stop.Raise();
  if (m_Thread) m_Thread->wait();
  return m_Released.value_or(Status::Done());
}

bool HarkelBoard::Pause(int ms) {
  if (m_Stop.IsRaised()) return false;
  pollfd pfd{m_Stop.WakeFd(), POLLIN, 0};
  ::poll(&pfd, 1, ms);
  return !m_Stop.IsRaised();
}

// Every command is one byte, answered by one byte within the read time-out;
// a missing board only slows the polling down.
HarkelBoard::Answer HarkelBoard::Command(uint8_t command) {
  Status written = m_Lines->WriteByte(command);
  if (!written.Ok()) return {std::move(written), std::nullopt};
  return {std::move(written), m_Lines->ReadByte(kReadTimeoutMs)};
}

void HarkelBoard::Initialise() {
  // A board that missed these asks for a reset in its next answer.
  (void)Command(kReset);
  Pause(30);
  (void)Command(RxCommand(m_Settings));
}

void HarkelBoard::KeepKeyed(bool firstPass) {
  // Repeated at the board's interval (five seconds); one that did not go
  // out, every half second.
  const int due = m_TransmitFailures > 0 ? keying_log::kRetryMs : m_Settings.transmitRepeatMs;
  if (!firstPass && m_SinceTransmit.Elapsed() <= static_cast<uint32_t>(std::max(0, due))) return;
  m_SinceTransmit.Reset();  // timed from the command's start: its answer may take 150 ms
  const Answer answer = Command(kTransmit);
  if (answer.written.Ok()) {
    if (m_TransmitFailures > 0) {
      m_Fault({});
      m_Log(keying_log::SetAfter(true, m_Device, m_TransmitFailures + 1));
    }
    m_TransmitFailures = 0;
    return;
  }
  if (m_TransmitFailures++ == 0) {
    m_Fault(keying_log::Fault(true, m_Device, answer.written.Reason()));
    m_Log(keying_log::CannotSet(true, m_Device, answer.written.Reason(), true));
  }
}

void HarkelBoard::Run() {
  const uint8_t rx = RxCommand(m_Settings);
  Initialise();
  Pause(500);
  bool firstPass = true;  // the first pass after keying or unkeying
  bool wasKeyed = false;
  while (!m_Stop.IsRaised()) {
    const bool keyed = m_Keyed;
    if (keyed != wasKeyed) {
      firstPass = true;
      if (m_TransmitFailures > 0) m_Fault({});  // a failed transmit command no longer matters
      m_TransmitFailures = 0;
    }
    wasKeyed = keyed;
    if (keyed) {
      // The level is not read while the board transmits; the squelch keeps
      // what it was, so that a close found after unkeying is reported (one
      // taken as closed here unreported would leave the room fed).
      KeepKeyed(firstPass);
      firstPass = false;
    } else {
      // The receiver's squelch tail after our own transmission settles first.
      if (firstPass && !Pause(m_Settings.settlingMs)) break;
      firstPass = false;
      auto answer = Command(rx).byte;
      if (answer && (*answer & kNeedsReset)) {
        Pause(30);
        (void)Command(kReset);
        Pause(30);
        answer = Command(rx).byte;
        Pause(500);
      }
      if (answer) m_Squelch.Set(m_SquelchLevel < Level(*answer));
    }
    Pause(kSquelchCheckMs);
  }
  // Released: unkeyed first, so the radio never stays on the air.
  m_Released = Command(rx).written;
  (void)Command(kRelease);  // the unkey before it is what counts
  m_Lines.reset();  // closed on the thread that used it
}

}  // namespace olvek
