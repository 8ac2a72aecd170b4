// The real serial port code on a pseudo-terminal: bytes both ways through
// QtSerialPort, the drop-on-close flag, and the Harkel board's protocol
// against a simulated board answering on the master side, its transmit
// command repeated by its own thread on the real clock. (The modem lines are
// tested in ModemLinesTest, on a pty that the shim gives them.)
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <QTimer>

#include "core/BackgroundWorker.h"
#include "rig/HarkelBoard.h"
#include "support/EventLoop.h"
#include "support/Eventually.h"
#include "rig/RecordedRigEvents.h"
#include "support/SlowFarEnd.h"

namespace olvek {
namespace {

class Pty {
 public:
  Pty() {
    m_Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(m_Master);
    ::unlockpt(m_Master);
    m_Slave = ::ptsname(m_Master);
    termios raw {};
    ::tcgetattr(m_Master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_Master, TCSANOW, &raw);
  }
  ~Pty() { ::close(m_Master); }
  const std::string& SlavePath() const { return m_Slave; }
  int Master() const { return m_Master; }
  // The bytes the program wrote, waiting up to `ms` for the first.
  std::string Read(int ms) {
    std::string out;
    pollfd pfd{m_Master, POLLIN, 0};
    while (::poll(&pfd, 1, out.empty() ? ms : 50) > 0) {
      char b[64];
      const ssize_t n = ::read(m_Master, b, sizeof b);
      if (n <= 0) break;
      out.append(b, static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int m_Master = -1;
  std::string m_Slave;
};

TEST(SerialPortTest, IlinkBytesReachThePortThroughQtSerialPort) {
  Pty pty;
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto rig = recorded.Build({{"TYPE", "1"}, {"ILINK", "2"}, {"COM2", pty.SlavePath()}}, clock);
  ASSERT_TRUE(recorded.errors.empty()) << ::testing::PrintToString(recorded.details);
  EXPECT_EQ(recorded.LogWith("open"), std::vector<std::string>{"rig keying port " + pty.SlavePath() + " open"});
  EXPECT_EQ(pty.Read(2000), "R");
  rig->Key();
  EXPECT_EQ(pty.Read(2000), "T");
  rig->Close();
  EXPECT_EQ(pty.Read(2000), "R");
}

// The iLink board's bytes are round trips made on the port's own thread,
// and the rig lets go of the board on a closer's thread: a board that
// never takes a byte holds up neither, and its failures still show.
TEST(SerialPortTest, AnIlinkBoardThatNeverTakesAByteHoldsUpNothingAndItsFailuresShow) {
  Pty pty;
  test::SlowFarEnd farEnd(pty.SlavePath(), pty.Master(), /*heldMs=*/-1);
  ManualClock clock;
  test::RecordedRigEvents recorded;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  auto rig = recorded.Build({{"TYPE", "1"}, {"ILINK", "2"}, {"COM2", pty.SlavePath()}}, clock);
  rig->Key();  // behind the unkey of the start, each waiting a second for the port
  ASSERT_TRUE(test::RunUntil([&] { return recorded.fault.rfind("cannot key " + pty.SlavePath() + " (", 0) == 0; }));

  BackgroundWorker closer;
  bool closed = false;
  const int ticksBefore = ticks;
  rig->Close(closer, [&] { closed = true; });
  EXPECT_FALSE(closed);
  ASSERT_TRUE(test::RunUntil([&] { return closed; }));
  // The last unkey waited its second on the closer's thread while the main
  // loop went on.
  EXPECT_GE(ticks - ticksBefore, 20);
  EXPECT_EQ(recorded.LogWith("before closing it").size(), 1u);
  EXPECT_EQ(recorded.fault.rfind("cannot unkey " + pty.SlavePath() + " (", 0), 0u);
}

// Keys and unkeys given faster than a slow board takes them go out all
// the same, in order, and the last byte on the wire is the unkey of the
// close, even with a key still on its way when the close came.
TEST(SerialPortTest, KeysAndUnkeysOnASlowIlinkBoardGoOutInOrderAndEndUnkeyed) {
  Pty pty;
  test::SlowFarEnd farEnd(pty.SlavePath(), pty.Master(), /*heldMs=*/300);
  ManualClock clock;
  test::RecordedRigEvents recorded;
  auto rig = recorded.Build({{"TYPE", "1"}, {"ILINK", "2"}, {"COM2", pty.SlavePath()}}, clock);
  rig->Key();
  rig->Unkey();
  rig->Key();
  BackgroundWorker closer;
  bool closed = false;
  rig->Close(closer, [&] { closed = true; });
  ASSERT_TRUE(test::RunUntil([&] { return closed; }));
  EXPECT_EQ(recorded.fault, "");
  EXPECT_TRUE(test::Eventually([&] { return farEnd.Received() == "RTRTR"; })) << farEnd.Received();
}

TEST(SerialPortTest, AMissingPortGivesTheOperatorsMessage) {
  const SerialOpen opened = OpenSerialPort("/dev/olvek-no-such-port", 2400, true, true);
  EXPECT_EQ(opened.lines, nullptr);
  EXPECT_EQ(opened.error, "Cannot Open Comm Port");
  EXPECT_NE(opened.detail.find("/dev/olvek-no-such-port"), std::string::npos);
}

TEST(SerialPortTest, TheDropOnCloseFlagFollowsTheWiring) {
  Pty pty;
  for (bool keep : {true, false}) {
    SerialOpen opened = OpenSerialPort(pty.SlavePath(), 2400, true, true);
    ASSERT_NE(opened.lines, nullptr) << opened.detail;
    const Status kept = opened.lines->KeepLinesOnClose(keep);
    ASSERT_TRUE(kept.Ok()) << kept.Reason();
    const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios tio {};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ((tio.c_cflag & HUPCL) == 0, keep);
    EXPECT_EQ(::cfgetospeed(&tio), B2400);
    ::close(fd);
  }
}

// A Harkel board on the master side: it answers every byte with one byte.
class SimulatedHarkel {
 public:
  explicit SimulatedHarkel(int fd) : m_Fd(fd), m_Thread([this] { Run(); }) {}
  ~SimulatedHarkel() {
    m_Quit = true;
    m_Thread.join();
  }
  void SetAnswer(uint8_t answer) { m_Answer = answer; }
  std::vector<uint8_t> Received() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Received;
  }
  size_t Count(uint8_t command) {
    const auto r = Received();
    return static_cast<size_t>(std::count(r.begin(), r.end(), command));
  }
  // When each `command` arrived.
  std::vector<std::chrono::steady_clock::time_point> TimesOf(uint8_t command) {
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<std::chrono::steady_clock::time_point> times;
    for (size_t i = 0; i < m_Received.size(); ++i)
      if (m_Received[i] == command) times.push_back(m_Times[i]);
    return times;
  }

 private:
  void Run() {
    while (!m_Quit) {
      pollfd pfd{m_Fd, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      uint8_t b = 0;
      if (::read(m_Fd, &b, 1) != 1) continue;
      {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Received.push_back(b);
        m_Times.push_back(std::chrono::steady_clock::now());
      }
      const uint8_t answer = m_Answer;
      [[maybe_unused]] const auto n = ::write(m_Fd, &answer, 1);
    }
  }
  int m_Fd;
  std::atomic<bool> m_Quit{false};
  std::atomic<uint8_t> m_Answer{9};  // level 6
  std::mutex m_Lock;
  std::vector<uint8_t> m_Received;
  std::vector<std::chrono::steady_clock::time_point> m_Times;
  std::thread m_Thread;
};

using test::Eventually;

TEST(HarkelBoardTest, TheWholeProtocolAgainstASimulatedBoard) {
  Pty pty;
  SimulatedHarkel board(pty.Master());
  SerialOpen opened = OpenSerialPort(pty.SlavePath(), 300, true, true);
  ASSERT_NE(opened.lines, nullptr) << opened.detail;
  ManualClock clock;
  std::mutex lock;
  std::vector<bool> squelch;
  HarkelBoard::Settings settings;
  settings.squelchLevel = 6;
  settings.settlingMs = 0;
  EXPECT_EQ(HarkelBoard::RxCommand(settings), 0xAA);
  HarkelBoard harkel(std::move(opened.lines), settings, clock, [&](bool open) {
    std::lock_guard<std::mutex> guard(lock);
    squelch.push_back(open);
  });
  auto seen = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return squelch;
  };
  harkel.Start();
  // Reset, then the status request.
  ASSERT_TRUE(Eventually([&] { return board.Received().size() >= 2; }));
  EXPECT_EQ(board.Received()[0], HarkelBoard::kReset);
  EXPECT_EQ(board.Received()[1], 0xAA);

  // Level 7 (low bits 8) is above 6: open; level 6 (low bits 9): closed.
  board.SetAnswer(8);
  ASSERT_TRUE(Eventually([&] { return seen() == std::vector<bool>{true}; }));
  board.SetAnswer(9);
  ASSERT_TRUE(Eventually([&] { return seen() == (std::vector<bool>{true, false}); }));

  // Bit 0x10 asks for a reset.
  const size_t resets = board.Count(HarkelBoard::kReset);
  board.SetAnswer(0x19);
  ASSERT_TRUE(Eventually([&] { return board.Count(HarkelBoard::kReset) > resets; }));
  board.SetAnswer(9);

  // Keyed: the transmit command at once, and again every five seconds.
  harkel.SetKeyed(true);
  ASSERT_TRUE(Eventually([&] { return board.Count(HarkelBoard::kTransmit) == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(board.Count(HarkelBoard::kTransmit), 1u);
  clock.Advance(5001);
  ASSERT_TRUE(Eventually([&] { return board.Count(HarkelBoard::kTransmit) == 2; }));

  // Stopping unkeys the board before releasing it.
  EXPECT_TRUE(harkel.Stop().Ok());
  const auto all = board.Received();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], 0xAA);
  EXPECT_EQ(all.back(), HarkelBoard::kRelease);
}

// The board drops out unless the transmit command comes again: its own
// thread repeats it on the real clock, no sooner than the board's interval
// (a short one here; five seconds in the gateway).
TEST(HarkelBoardTest, RepeatsTheTransmitCommandWhileKeyedOnTheRealClock) {
  Pty pty;
  SimulatedHarkel board(pty.Master());
  SerialOpen opened = OpenSerialPort(pty.SlavePath(), 300, true, true);
  ASSERT_NE(opened.lines, nullptr) << opened.detail;
  HarkelBoard::Settings settings;
  settings.settlingMs = 0;
  settings.transmitRepeatMs = 600;
  EXPECT_EQ(HarkelBoard::Settings().transmitRepeatMs, 5000);
  HarkelBoard harkel(std::move(opened.lines), settings, SteadyClock::Instance(), [](bool) {});
  harkel.Start();
  harkel.SetKeyed(true);
  ASSERT_TRUE(Eventually([&] { return board.Count(HarkelBoard::kTransmit) >= 3; }));
  EXPECT_TRUE(harkel.Stop().Ok());
  const auto times = board.TimesOf(HarkelBoard::kTransmit);
  for (size_t i = 1; i < times.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count();
    // Not sooner than the interval, give or take the way to the board (a
    // pass of 50 ms would be far sooner); slowness only makes it later.
    EXPECT_GE(gap, 300) << i;
  }
}

}  // namespace
}  // namespace olvek
