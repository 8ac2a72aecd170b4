#include "rig/HarkelBoard.h"

#include <poll.h>

#include <QThread>

#include "core/ElapsedTimer.h"

namespace olvek {
namespace {

constexpr int kPassMs = 50;

}  // namespace

HarkelBoard::HarkelBoard(std::unique_ptr<SerialLines> lines, Settings settings, const Clock& clock,
                         std::function<void(bool open)> onSquelch)
    : m_Lines(std::move(lines)),
      m_Settings(settings),
      m_Clock(clock),
      m_OnSquelch(std::move(onSquelch)),
      m_SquelchLevel(settings.squelchLevel) {}

HarkelBoard::~HarkelBoard() { Stop(); }

void HarkelBoard::Start() {
  if (m_Thread || !m_Lines) return;
  m_Thread.reset(QThread::create([this] { Run(); }));
  m_Lines->HandTo(m_Thread.get());
  m_Thread->start();
}

void HarkelBoard::Stop() {
  m_Stop.Raise();
  if (m_Thread) m_Thread->wait();
}

bool HarkelBoard::Pause(int ms) {
  if (m_Stop.IsRaised()) return false;
  pollfd pfd{m_Stop.WakeFd(), POLLIN, 0};
  ::poll(&pfd, 1, ms);
  return !m_Stop.IsRaised();
}

// Every command is one byte, answered by one byte within the read time-out;
// a missing board only slows the polling down.
std::optional<uint8_t> HarkelBoard::Command(uint8_t command) {
  if (!m_Lines->WriteByte(command)) return std::nullopt;
  return m_Lines->ReadByte(kReadTimeoutMs);
}

void HarkelBoard::Initialise() {
  Command(kReset);
  Pause(30);
  Command(RxCommand(m_Settings));
}

void HarkelBoard::Run() {
  const uint8_t rx = RxCommand(m_Settings);
  Initialise();
  Pause(500);
  bool firstPass = true;  // the first pass after keying or unkeying
  bool wasKeyed = false;
  bool open = false;
  ElapsedTimer sinceTransmit(m_Clock);
  while (!m_Stop.IsRaised()) {
    const bool keyed = m_Keyed;
    if (keyed != wasKeyed) firstPass = true;
    wasKeyed = keyed;
    if (keyed) {
      open = false;
      if (firstPass || sinceTransmit.Elapsed() > kTransmitRepeatMs) {
        Command(kTransmit);
        sinceTransmit.Reset();
      }
      firstPass = false;
    } else {
      // The receiver's squelch tail after our own transmission settles first.
      if (firstPass && !Pause(m_Settings.settlingMs)) break;
      firstPass = false;
      auto answer = Command(rx);
      if (answer && (*answer & kNeedsReset)) {
        Pause(30);
        Command(kReset);
        Pause(30);
        answer = Command(rx);
        Pause(500);
      }
      if (answer) {
        const bool above = m_SquelchLevel < Level(*answer);
        if (above != open) {
          open = above;
          m_OnSquelch(open);
        }
      }
    }
    Pause(kPassMs);
  }
  // Released: unkeyed first, so the radio never stays on the air.
  Command(rx);
  Command(kRelease);
  m_Lines.reset();  // closed on the thread that used it
}

}  // namespace olvek
