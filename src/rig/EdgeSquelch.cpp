/*
 * Puts keying and squelch on an EdgeLines device. EdgeRig drives the PTT to its active or resting
 * level and, when squelch is asked for, runs a thread that turns input edges into open and closed
 * reports. Two EdgeLines are defined here: Cm108Lines on a hidraw descriptor that FindCm108Hidraw
 * can locate from an ALSA PCM name, and GpioLines on libgpiod lines that MakeGpioLines requests.
 * EdgeRig unkeys at construction, and Stop, which the destructor also runs, joins the thread
 * before a final unkey.
 */
#include "rig/EdgeSquelch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gpiod.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace olvek {

EdgeRig::EdgeRig(std::unique_ptr<EdgeLines> lines, bool pttActiveLow, bool squelchActiveLow, bool squelch,
                 std::function<void(bool open)> onSquelch)
    : m_Lines(std::move(lines)),
      m_PttActiveLow(pttActiveLow),
      m_SquelchActiveLow(squelchActiveLow),
      m_OnSquelch(std::move(onSquelch)) {
  (void)Unkey();  // unkeyed from the start; the owner's own unkey that follows reports a failure
  // The thread starts last, after every member is set, since Run reads them all.
  if (squelch) m_Thread = std::thread([this] { Run(); });
}

// Stop may already have run; a second call finds the thread joined and only unkeys again.
EdgeRig::~EdgeRig() { (void)Stop(); }

WriteResult EdgeRig::Stop() {
  m_Stop.Raise();
  // Joining first means the squelch thread no longer uses m_Lines when the last unkey writes.
  if (m_Thread.joinable()) m_Thread.join();
  return Unkey();
}

void EdgeRig::Run() {
  std::optional<bool> open;
  // A closed level at start is not reported, only an open one.
  if (const auto level = m_Lines->SquelchLevel()) {
    open = *level != m_SquelchActiveLow;
    if (*open) m_OnSquelch(true);
  }
  while (!m_Stop.IsRaised()) {
    // Short waits, so that a stop is seen soon; the change itself wakes at once.
    const auto level = m_Lines->WaitSquelch(100);
    if (!level) continue;
    const bool nowOpen = *level != m_SquelchActiveLow;
    if (open != nowOpen) {
      // A first closed reading stays silent when nothing has been reported yet. Cm108 gives no
      // starting level, so its first report of closed sets open to false without a call, and the
      // next open reports true.
      const bool report = open.has_value() || nowOpen;
      open = nowOpen;
      if (report) m_OnSquelch(nowOpen);
    }
  }
}

std::array<uint8_t, 5> Cm108OutputReport(int pin, bool high) {
  // Pin 3 gives mask 0x04; the & 7 wraps pins above 8 onto 1 to 8.
  const auto mask = static_cast<uint8_t>(1u << ((pin - 1) & 7));
  return {0x00, 0x00, static_cast<uint8_t>(high ? mask : 0), mask, 0x00};
}

bool Cm108InputBit(const uint8_t* report, size_t size, int bit) {
  // An empty report counts as low.
  return size > 0 && (report[0] >> (bit & 7)) & 1u;
}

namespace {

// Straight on the hidraw node: a five-byte write and a read are all the
// chip needs, so no HID library comes in between.
class Cm108Lines : public EdgeLines {
 public:
  Cm108Lines(FdOwner fd, int pttPin, int cosBit) : m_Fd(std::move(fd)), m_Pin(pttPin), m_Bit(cosBit) {}
  WriteResult SetPtt(bool high) override {
    const auto report = Cm108OutputReport(m_Pin, high);
    const ssize_t written = ::write(m_Fd.Get(), report.data(), report.size());
    // Errors here are returned but never reported as a loss.
    if (written < 0) return WriteResult::FromErrno(false);
    if (written != static_cast<ssize_t>(report.size()))
      return WriteResult::Failed("short write: " + std::to_string(written) + " of " + std::to_string(report.size()) +
                                 " bytes");
    return WriteResult::Done();
  }
  std::optional<bool> WaitSquelch(int timeoutMs) override {
    pollfd pfd{m_Fd.Get(), POLLIN, 0};
    if (::poll(&pfd, 1, timeoutMs) <= 0) return std::nullopt;
    uint8_t report[64];
    const ssize_t n = ::read(m_Fd.Get(), report, sizeof report);
    if (n <= 0) {
      ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);  // a vanished device must not spin
      return std::nullopt;
    }
    return Cm108InputBit(report, static_cast<size_t>(n), m_Bit);
  }
  // The chip reports its inputs only when they change.
  std::optional<bool> SquelchLevel() override { return std::nullopt; }

 private:
  FdOwner m_Fd;
  int m_Pin;
  int m_Bit;
};

class GpioLines : public EdgeLines {
 public:
  GpioLines(gpiod_chip* chip, gpiod_line* ptt, gpiod_line* cos) : m_Chip(chip), m_Ptt(ptt), m_Cos(cos) {}
  // Lines are released before their chip is closed; either line may be null when it was not
  // requested.
  ~GpioLines() override {
    if (m_Ptt) gpiod_line_release(m_Ptt);
    if (m_Cos) gpiod_line_release(m_Cos);
    gpiod_chip_close(m_Chip);
  }
  WriteResult SetPtt(bool high) override {
    if (!m_Ptt) return WriteResult::Failed("no PTT line requested");
    // The flag passed is whether the set returned 0; on failure errno holds libgpiod's cause.
    return WriteResult::FromErrno(gpiod_line_set_value(m_Ptt, high ? 1 : 0) == 0);
  }
  std::optional<bool> WaitSquelch(int timeoutMs) override {
    if (!m_Cos) {
      ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
      return std::nullopt;
    }
    // 100 ms becomes {0, 100000000}, and 1500 ms becomes {1, 500000000}.
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    // A return of 1 means an event is queued; 0 is a timeout and -1 an error, and both give none.
    if (gpiod_line_event_wait(m_Cos, &timeout) != 1) return std::nullopt;
    gpiod_line_event event{};
    if (gpiod_line_event_read(m_Cos, &event) != 0) return std::nullopt;
    // A rising edge means the line is now high, and a falling edge means it is low.
    return event.event_type == GPIOD_LINE_EVENT_RISING_EDGE;
  }
  std::optional<bool> SquelchLevel() override {
    if (!m_Cos) return std::nullopt;
    const int value = gpiod_line_get_value(m_Cos);
    if (value < 0) return std::nullopt;
    return value == 1;
  }

 private:
  gpiod_chip* m_Chip;
  gpiod_line* m_Ptt;
  gpiod_line* m_Cos;
};

}  // namespace

std::unique_ptr<EdgeLines> MakeCm108Lines(FdOwner fd, int pttPin, int cosBit) {
  return std::make_unique<Cm108Lines>(std::move(fd), pttPin, cosBit);
}

namespace {

// The sysfs folder of the ALSA card a PCM name points at, or empty.
std::filesystem::path CardFolder(const std::string& pcmName, const std::filesystem::path& sound) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto card = pcmName.find("CARD=");
  if (card != std::string::npos) {
    const std::string id = pcmName.substr(card + 5, pcmName.find(',', card) - card - 5);
    for (const auto& entry : fs::directory_iterator(sound, ec)) {
      std::ifstream in(entry.path() / "id");
      std::string value;
      if (std::getline(in, value) && value == id) return entry.path();
    }
    return {};
  }
  const auto colon = pcmName.find(':');
  if (colon == std::string::npos) return {};
  const std::string index = pcmName.substr(colon + 1, pcmName.find(',', colon) - colon - 1);
  if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return {};
  return sound / ("card" + index);
}

}  // namespace

std::string FindCm108Hidraw(const std::string& pcmName, const std::string& sysfs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(sysfs);
  // The USB device of the card: the parent of its USB interface.
  const fs::path card = CardFolder(pcmName, root / "class" / "sound");
  fs::path usbDevice;
  if (!card.empty()) {
    const fs::path interface = fs::canonical(card / "device", ec);
    if (!ec) usbDevice = interface.parent_path();
  }
  std::string cmedia;
  for (const auto& entry : fs::directory_iterator(root / "class" / "hidraw", ec)) {
    const std::string node = "/dev/" + entry.path().filename().string();
    const fs::path device = fs::canonical(entry.path() / "device", ec);
    if (!ec && !usbDevice.empty() && device.string().rfind(usbDevice.string() + "/", 0) == 0) return node;
    std::ifstream uevent(entry.path() / "device" / "uevent");
    std::string line;
    while (std::getline(uevent, line))
      // HID_ID=0003:00000D8C:...: a USB device of C-Media, the maker of the CM108 family.
      if (cmedia.empty() && line.rfind("HID_ID=", 0) == 0 && line.find(":00000D8C:") != std::string::npos)
        cmedia = node;
  }
  return cmedia;
}

std::unique_ptr<EdgeLines> MakeGpioLines(const std::string& chipName, int pttLine, bool pttRestingHigh, int cosLine,
                                         std::string& error) {
  // libgpiod's lookup accepts a chip name, number, label or path.
  gpiod_chip* chip = gpiod_chip_open_lookup(chipName.c_str());
  if (!chip) {
    error = chipName + ": " + std::strerror(errno);
    return nullptr;
  }
  gpiod_line* ptt = pttLine >= 0 ? gpiod_chip_get_line(chip, static_cast<unsigned>(pttLine)) : nullptr;
  gpiod_line* cos = cosLine >= 0 ? gpiod_chip_get_line(chip, static_cast<unsigned>(cosLine)) : nullptr;
  // The PTT line is requested as an output that already sits at its resting level, so it starts
  // unkeyed before EdgeRig's own first unkey.
  const bool pttOk = !ptt || gpiod_line_request_output(ptt, "olvek", pttRestingHigh ? 1 : 0) == 0;
  // The COS line asks for both edges, so WaitSquelch sees both opening and closing.
  const bool cosOk = !cos || gpiod_line_request_both_edges_events(cos, "olvek") == 0;
  if ((pttLine >= 0 && !ptt) || (cosLine >= 0 && !cos) || !pttOk || !cosOk) {
    error = chipName + " lines " + std::to_string(pttLine) + "/" + std::to_string(cosLine) + ": " + std::strerror(errno);
    // Everything obtained so far is released and the chip closed, since no GpioLines owns them
    // yet.
    if (ptt) gpiod_line_release(ptt);
    if (cos) gpiod_line_release(cos);
    gpiod_chip_close(chip);
    return nullptr;
  }
  // From here on, GpioLines owns the chip and both lines.
  return std::make_unique<GpioLines>(chip, ptt, cos);
}

}  // namespace olvek
