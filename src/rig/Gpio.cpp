/*
 * Opens the GPIO chip named in the settings through context.devices and requests one of its lines,
 * either as an output for keying or for edge events for the squelch. GpioChip owns the chip handle
 * and turns a failed line call's errno into a device-lost report. GpioLine holds a requested line
 * together with a shared pointer to its chip, so the chip is closed only after its last line is
 * released. GpioOutput and GpioInput wrap a GpioLine, and the two Make functions build GpioKeyer
 * and GpioSquelch on them.
 */
#include "rig/Gpio.h"

#include <gpiod.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rig/DeviceLoss.h"
#include "rig/RigDevices.h"

namespace olvek {
namespace {

class GpioChip {
 public:
  // Takes ownership of an opened chip: the destructor closes it, and copying is deleted so the
  // handle is closed once.
  GpioChip(gpiod_chip* chip, std::string name, std::function<void(const std::string&)> lost)
      : m_Chip(chip), m_Name(std::move(name)), m_Lost(std::move(lost)) {}
  ~GpioChip() { gpiod_chip_close(m_Chip); }
  GpioChip(const GpioChip&) = delete;
  GpioChip& operator=(const GpioChip&) = delete;

  const std::string& Name() const { return m_Name; }
  // A line call failed with errno: tells the rig if the chip is gone.
  void Failed() {
    // errno is read once, before strerror and the loss report run.
    const int code = errno;
    if (DeviceGone(code)) m_Lost(std::strerror(code));
  }
  // Line `number`, requested as an output at `level`, or for both edges;
  // none (errno set) when it cannot be had.
  gpiod_line* Output(int number, bool level) {
    gpiod_line* line = Line(number);
    return line && gpiod_line_request_output(line, "olvek", level ? 1 : 0) == 0 ? line : nullptr;
  }
  gpiod_line* Edges(int number) {
    gpiod_line* line = Line(number);
    return line && gpiod_line_request_both_edges_events(line, "olvek") == 0 ? line : nullptr;
  }

 private:
  gpiod_line* Line(int number) {
    // A negative number would wrap to a huge unsigned index, so it is refused with errno set, like
    // any other failed request.
    if (number < 0) {
      errno = EINVAL;
      return nullptr;
    }
    return gpiod_chip_get_line(m_Chip, static_cast<unsigned>(number));
  }

  gpiod_chip* m_Chip;
  std::string m_Name;
  LossReport m_Lost;
};

// A requested line; the chip stays open while a line of it is held.
class GpioLine {
 public:
  GpioLine(std::shared_ptr<GpioChip> chip, gpiod_line* line) : m_Chip(std::move(chip)), m_Line(line) {}
  // The line is released in the body, before m_Chip is dropped, so the chip outlives every line
  // taken from it.
  ~GpioLine() { gpiod_line_release(m_Line); }
  GpioLine(const GpioLine&) = delete;
  GpioLine& operator=(const GpioLine&) = delete;
  gpiod_line* Get() const { return m_Line; }
  void Failed() const { m_Chip->Failed(); }

 private:
  std::shared_ptr<GpioChip> m_Chip;
  gpiod_line* m_Line;
};

class GpioOutput : public EdgeOutput {
 public:
  explicit GpioOutput(std::unique_ptr<GpioLine> line) : m_Line(std::move(line)) {}
  Status Set(bool high) override {
    if (gpiod_line_set_value(m_Line->Get(), high ? 1 : 0) == 0) return Status::Done();
    // The status is built from errno before Failed, whose report runs further calls.
    const Status failed = Status::FromErrno(false);
    m_Line->Failed();
    return failed;
  }
  // Reading an output line back asks the chip without changing it.
  void CheckPresent() override {
    if (gpiod_line_get_value(m_Line->Get()) < 0) m_Line->Failed();
  }

 private:
  std::unique_ptr<GpioLine> m_Line;
};

class GpioInput : public EdgeInput {
 public:
  explicit GpioInput(std::unique_ptr<GpioLine> line) : m_Line(std::move(line)) {}
  std::optional<bool> WaitLevel(int timeoutMs) override {
    // The time-out is split into seconds and nanoseconds, for example 1250 ms becomes {1,
    // 250000000}.
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int waited = gpiod_line_event_wait(m_Line->Get(), &timeout);
    if (waited < 0) {
      m_Line->Failed();
      // A vanished chip must not spin.
      ::usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    }
    // 1 means an event is waiting; 0 is a time-out, and a failure also ends here with none.
    if (waited != 1) return std::nullopt;
    gpiod_line_event event{};
    if (gpiod_line_event_read(m_Line->Get(), &event) != 0) {
      m_Line->Failed();
      return std::nullopt;
    }
    // A rising edge reads as true, a falling one as false.
    return event.event_type == GPIOD_LINE_EVENT_RISING_EDGE;
  }
  std::optional<bool> Level() override {
    const int value = gpiod_line_get_value(m_Line->Get());
    // Unlike WaitLevel, a failed read reports no loss here.
    if (value < 0) return std::nullopt;
    return value == 1;
  }

 private:
  std::unique_ptr<GpioLine> m_Line;
};

Result<std::shared_ptr<GpioChip>> SharedChip(RigContext& context) {
  const std::string name = kGpioChipKey.Text(context.settings);
  // The lambda opens the chip only when context.devices asks for it.
  return context.devices.Shared<GpioChip>(name, [&]() -> Result<std::shared_ptr<GpioChip>> {
    gpiod_chip* chip = gpiod_chip_open_lookup(name.c_str());
    if (!chip) {
      const Error error = Error::FromErrno(name);
      context.environment.events.portError("Cannot Open GPIO Lines", error.text);
      return error;
    }
    context.environment.events.log("rig keying and squelch on GPIO " + name);
    const RigEvents& events = context.environment.events;
    // The loss report keeps copies of the events and the name, so it does not depend on context
    // once Make returns.
    return std::make_shared<GpioChip>(chip, name, [events, name](const std::string& reason) {
      events.deviceLost(device_kind::kGpio, name, reason);
    });
  });
}

// Line `number` as the chip gave it (none: it could not), held; a failure is reported.
Result<std::unique_ptr<GpioLine>> RequestLine(RigContext& context, const std::shared_ptr<GpioChip>& chip, int number,
                                              gpiod_line* line) {
  // errno still holds the failure of the request made in the argument, since nothing runs between
  // them.
  if (!line) {
    const Error error = Error::FromErrno(chip->Name() + " line " + std::to_string(number));
    context.environment.events.portError("Cannot Open GPIO Lines", error.text);
    return error;
  }
  return std::make_unique<GpioLine>(chip, line);
}

}  // namespace

Result<std::unique_ptr<Keyer>> GpioKeyer::Make(RigContext& context) {
  const int number = kLineKey.Int(context.settings);
  const bool activeLow = kActiveLowKey.Flag(context.settings);
  auto chip = SharedChip(context);
  if (!chip) return chip.Failure();
  // Requested at the unkeyed level, so that it is never keyed on the way.
  auto line = RequestLine(context, chip.Value(), number, chip.Value()->Output(number, activeLow));
  if (!line) return line.Failure();
  return std::unique_ptr<Keyer>(new GpioKeyer(std::make_unique<GpioOutput>(std::move(line).Value()), activeLow,
                                              chip.Value()->Name() + " line " + std::to_string(number)));
}

Result<std::unique_ptr<SquelchSource>> GpioSquelch::Make(RigContext& context) {
  const int number = kLineKey.Int(context.settings);
  const bool activeLow = kActiveLowKey.Flag(context.settings);
  auto chip = SharedChip(context);
  if (!chip) return chip.Failure();
  // Requested for both edges, so the squelch sees openings and closings.
  auto line = RequestLine(context, chip.Value(), number, chip.Value()->Edges(number));
  if (!line) return line.Failure();
  return std::unique_ptr<SquelchSource>(new GpioSquelch(std::make_unique<GpioInput>(std::move(line).Value()),
                                                        activeLow, context.environment.events.squelch));
}

}  // namespace olvek
