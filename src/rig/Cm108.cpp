/*
 * Drives a CM108-family chip through a raw hidraw descriptor. Cm108Output writes a five-byte
 * report for each PTT change, and Cm108Input polls the same descriptor and reads one input bit
 * from each report the chip sends. Both hold one HidNode that SharedHidNode opens, either at the
 * HIDDEVICE path or at the node FindCm108Hidraw finds beside the ALSA card. The node's LossReport
 * is told when a call fails with an error that DeviceGone accepts. Cm108Keyer::Make and
 * Cm108Squelch::Make read their settings, take the node and wrap these parts in the generic edge
 * keyer and squelch.
 */
#include "rig/Cm108.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "rig/RigDevices.h"

namespace olvek {

std::array<uint8_t, 5> Cm108OutputReport(int pin, bool high) {
  // The & 7 keeps the shift within a byte. The default pin 3 gives mask 0x04, so high yields
  // {0,0,0x04,0x04,0} and low yields {0,0,0,0x04,0}; pin 9 wraps to the same mask as pin 1.
  const auto mask = static_cast<uint8_t>(1u << ((pin - 1) & 7));
  return {0x00, 0x00, static_cast<uint8_t>(high ? mask : 0), mask, 0x00};
}

bool Cm108InputBit(const uint8_t* report, size_t size, int bit) {
  // An empty report reads as low. The default bit 1 tests 0x02 of the first byte, and bit & 7
  // wraps larger numbers the same way.
  return size > 0 && (report[0] >> (bit & 7)) & 1u;
}

namespace {

// A five-byte write and a read are all the chip needs, so no HID library
// comes in between.
class Cm108Output : public EdgeOutput {
 public:
  Cm108Output(std::shared_ptr<HidNode> node, int pin) : m_Node(std::move(node)), m_Pin(pin) {}
  Status Set(bool high) override {
    const auto report = Cm108OutputReport(m_Pin, high);
    const ssize_t written = ::write(m_Node->fd.Get(), report.data(), report.size());
    if (written < 0) {
      // Only errors that DeviceGone accepts go to the shared LossReport, which passes on one
      // report per node, from whichever of keyer or squelch hits it first; any other error just
      // fails this Set.
      const Status failed = Status::FromErrno(false);
      if (DeviceGone(failed.Failure().code) && m_Node->lost) (*m_Node->lost)(failed.Reason());
      return failed;
    }
    // A partial write is a failure but not a loss, so nothing is reported.
    if (written != static_cast<ssize_t>(report.size()))
      return Status::Failed("short write: " + std::to_string(written) + " of " + std::to_string(report.size()) +
                            " bytes");
    return Status::Done();
  }
  // A hidraw node whose device was unplugged polls as hung up.
  void CheckPresent() override {
    // No events are asked for and the timeout is 0, so the call never blocks; poll still fills
    // revents with hang-up, error or invalid-descriptor states.
    pollfd pfd{m_Node->fd.Get(), 0, 0};
    if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && m_Node->lost)
      (*m_Node->lost)("hung up");
  }

 private:
  std::shared_ptr<HidNode> m_Node;
  int m_Pin;
};

class Cm108Input : public EdgeInput {
 public:
  Cm108Input(std::shared_ptr<HidNode> node, int bit) : m_Node(std::move(node)), m_Bit(bit) {}
  std::optional<bool> WaitLevel(int timeoutMs) override {
    pollfd pfd{m_Node->fd.Get(), POLLIN, 0};
    // A timeout and a poll error both return none, which the squelch loop treats as no change.
    if (::poll(&pfd, 1, timeoutMs) <= 0) return std::nullopt;
    uint8_t report[64];
    const ssize_t n = ::read(m_Node->fd.Get(), report, sizeof report);
    // errno is read before any other call can change it. Read errors other than the device-gone
    // ones are not reported.
    if (n < 0 && DeviceGone(errno) && m_Node->lost) (*m_Node->lost)(std::strerror(errno));
    if (n <= 0) {
      ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);  // a vanished device must not spin
      return std::nullopt;
    }
    // A report shorter than 64 bytes is fine, since only its first byte is looked at.
    return Cm108InputBit(report, static_cast<size_t>(n), m_Bit);
  }
  // The chip reports its inputs only when they change.
  std::optional<bool> Level() override { return std::nullopt; }

 private:
  std::shared_ptr<HidNode> m_Node;
  int m_Bit;
};

// The sysfs folder of the ALSA card a PCM name points at, or empty.
std::filesystem::path CardFolder(const std::string& pcmName, const std::filesystem::path& sound) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto card = pcmName.find("CARD=");
  if (card != std::string::npos) {
    // "hw:CARD=Device,DEV=0" gives the id "Device". With no comma after CARD= the count is huge,
    // and substr stops at the end of the name.
    const std::string id = pcmName.substr(card + 5, pcmName.find(',', card) - card - 5);
    // Each card folder's id file holds the card's name on its first line. ec keeps an unreadable
    // folder from throwing, and no match returns empty.
    for (const auto& entry : fs::directory_iterator(sound, ec)) {
      std::ifstream in(entry.path() / "id");
      std::string value;
      if (std::getline(in, value) && value == id) return entry.path();
    }
    return {};
  }
  const auto colon = pcmName.find(':');
  if (colon == std::string::npos) return {};
  // "plughw:1,0" gives index 1 and so card1. A name without a colon, such as "default", or a
  // non-numeric index finds no folder.
  const std::string index = pcmName.substr(colon + 1, pcmName.find(',', colon) - colon - 1);
  if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return {};
  return sound / ("card" + index);
}

}  // namespace

std::unique_ptr<EdgeOutput> MakeCm108Output(std::shared_ptr<HidNode> node, int pin) {
  return std::make_unique<Cm108Output>(std::move(node), pin);
}

std::unique_ptr<EdgeInput> MakeCm108Input(std::shared_ptr<HidNode> node, int bit) {
  return std::make_unique<Cm108Input>(std::move(node), bit);
}

std::string FindCm108Hidraw(const std::string& pcmName, const std::string& sysfs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root(sysfs);
  // The USB device of the card: the parent of its USB interface.
  const fs::path card = CardFolder(pcmName, root / "class" / "sound");
  fs::path usbDevice;
  if (!card.empty()) {
    // canonical resolves the device link to the sound card's USB interface. If the link is
    // missing, ec is set and only the C-Media fallback below can match.
    const fs::path interface = fs::canonical(card / "device", ec);
    if (!ec) usbDevice = interface.parent_path();
  }
  std::string cmedia;
  for (const auto& entry : fs::directory_iterator(root / "class" / "hidraw", ec)) {
    const std::string node = "/dev/" + entry.path().filename().string();
    const fs::path device = fs::canonical(entry.path() / "device", ec);
    // The trailing slash keeps a device path ending in 1-1 from also matching one under 1-10. A
    // node on the card's own USB device is returned at once.
    if (!ec && !usbDevice.empty() && device.string().rfind(usbDevice.string() + "/", 0) == 0) return node;
    std::ifstream uevent(entry.path() / "device" / "uevent");
    std::string line;
    // Only the first C-Media node in listing order is kept as the fallback; later nodes are still
    // checked for a match with the card.
    while (std::getline(uevent, line))
      // HID_ID=0003:00000D8C:...: a USB device of C-Media, the maker of the CM108 family.
      if (cmedia.empty() && line.rfind("HID_ID=", 0) == 0 && line.find(":00000D8C:") != std::string::npos)
        cmedia = node;
  }
  return cmedia;
}

Result<std::shared_ptr<HidNode>> SharedHidNode(RigContext& context) {
  const std::string configured = kHidDeviceKey.Text(context.settings);
  return context.devices.Shared<HidNode>(configured, [&]() -> Result<std::shared_ptr<HidNode>> {
    const RigEvents& events = context.environment.events;
    // An empty HIDDEVICE means discovery from the environment's ALSA PCM name. If discovery finds
    // nothing, the descriptor stays -1, so the failure branch below reports ENODEV.
    const std::string path = configured.empty() ? FindCm108Hidraw(context.environment.alsaPcm) : configured;
    FdOwner fd(path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
      // errno is taken before portError runs, since that callback may change it.
      const int code = path.empty() ? ENODEV : errno;
      const std::string detail = path.empty() ? "no CM108-family device found" : path + ": " + std::strerror(code);
      events.portError("Cannot Open HID Device", detail);
      return Error{code, detail};
    }
    events.log("rig keying and squelch on HID device " + path);
    // Found again by the same discovery when the rig makes its parts anew.
    auto lost = std::make_shared<LossReport>(
        [events, path](const std::string& reason) { events.deviceLost(device_kind::kHid, path, reason); });
    // The loss callback holds copies of events and path, not the context, because it runs later
    // from the keyer or squelch thread for as long as the node lives.
    return std::make_shared<HidNode>(HidNode{std::move(fd), path, std::move(lost)});
  });
}

Result<std::unique_ptr<Keyer>> Cm108Keyer::Make(RigContext& context) {
  const int pin = kPinKey.Int(context.settings);
  auto node = SharedHidNode(context);
  if (!node) return node.Failure();
  // The path is copied before the node is moved out, since the move leaves node unusable. Passing
  // false as activeLow makes Key drive the pin high.
  const std::string path = node.Value()->path;
  return std::unique_ptr<Keyer>(new Cm108Keyer(MakeCm108Output(std::move(node).Value(), pin), false, path));
}

Result<std::unique_ptr<SquelchSource>> Cm108Squelch::Make(RigContext& context) {
  const int bit = kBitKey.Int(context.settings);
  // HIDCOSREV becomes the squelch's active-low flag, so a set flag makes a low input count as
  // open. events.squelch is called on the squelch thread.
  const bool reversed = kReversedKey.Flag(context.settings);
  auto node = SharedHidNode(context);
  if (!node) return node.Failure();
  return std::unique_ptr<SquelchSource>(
      new Cm108Squelch(MakeCm108Input(std::move(node).Value(), bit), reversed, context.environment.events.squelch));
}

}  // namespace olvek
