#include "rig/SerialLines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <cstring>

#include <QSerialPort>
#include <QThread>

#include "core/FdOwner.h"
#include "rig/DeviceLoss.h"

namespace olvek {
namespace {

class QtSerialLines : public SerialLines {
 public:
  QtSerialLines(std::unique_ptr<QSerialPort> port, std::string device)
      : m_Port(std::move(port)), m_Device(std::move(device)) {
    // Also an idle port: its read notifier sees the hang-up.
    QObject::connect(m_Port.get(), &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError error) {
      if (Gone(error)) Lose(m_Port->errorString().toStdString());
    });
  }
  ~QtSerialLines() override {
    m_Port->disconnect();
    Close();
  }

  Status SetRts(bool asserted) override { return Outcome(m_Port->setRequestToSend(asserted)); }
  Status SetDtr(bool asserted) override { return Outcome(m_Port->setDataTerminalReady(asserted)); }
  bool Cts() override { return m_Port->pinoutSignals() & QSerialPort::ClearToSendSignal; }
  bool Dsr() override { return m_Port->pinoutSignals() & QSerialPort::DataSetReadySignal; }
  Status WriteByte(uint8_t byte) override {
    const char c = static_cast<char>(byte);
    if (m_Port->write(&c, 1) != 1) return Outcome(false);
    if (!m_Port->waitForBytesWritten(1000))
      return m_Port->error() == QSerialPort::NoError ? Status::Failed("not written within a second")
                                                     : Outcome(false);
    return Status::Done();
  }
  std::optional<uint8_t> ReadByte(int timeoutMs) override {
    if (m_Port->bytesAvailable() == 0 && !m_Port->waitForReadyRead(timeoutMs)) return std::nullopt;
    char c = 0;
    if (m_Port->read(&c, 1) != 1) return std::nullopt;
    return static_cast<uint8_t>(c);
  }
  Status KeepLinesOnClose(bool keep) override {
    m_KeepLines = keep;
    return SetHangUpOnClose(static_cast<int>(m_Port->handle()), !keep);
  }
  std::string Device() const override { return m_Device; }
  // Only from the thread that has it; a port two parts share is given once.
  void HandTo(QThread* thread) override {
    if (m_Port->thread() == QThread::currentThread()) m_Port->moveToThread(thread);
  }
  void WhenLost(std::function<void(const std::string& reason)> lost) override { m_Lost = std::move(lost); }
  bool IsLost() const override { return m_LostReported; }
  // A port that went away (an adapter unplugged, a pty whose other end
  // closed) is hung up: poll says so, and a modem-line read fails.
  void CheckPresent() override {
    if (m_LostReported || !m_Port->isOpen()) return;
    const int fd = static_cast<int>(m_Port->handle());
    pollfd pfd{fd, 0, 0};
    const bool hungUp = ::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) != 0 && DeviceGone(errno))
      Lose(std::strerror(errno));
    else if (hungUp)
      Lose("hung up");
  }

 private:
  static Status SetHangUpOnClose(int fd, bool hangUp) {
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) return Status::FromErrno(false);
    if (hangUp)
      tio.c_cflag |= HUPCL;
    else
      tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    return Status::FromErrno(::tcsetattr(fd, TCSANOW, &tio) == 0);
  }

  static bool Gone(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError;
  }
  void Lose(const std::string& reason) {
    if (m_LostReported || !m_Lost) return;
    m_LostReported = true;
    m_Lost(reason);
  }

  // QSerialPort's errors stay until cleared: each result takes its own.
  Status Outcome(bool ok) {
    if (ok) return Status::Done();
    // A line change that fails on a vanished device leaves errno, not
    // always a resource error.
    const int code = errno;
    const std::string reason = m_Port->errorString().toStdString();
    if (Gone(m_Port->error()) || DeviceGone(code)) Lose(reason);
    m_Port->clearError();
    return Status::Failed(reason);
  }

  void Close() {
    if (!m_Port->isOpen()) return;
    if (!m_KeepLines) {
      m_Port->close();
      return;
    }
    // QSerialPort writes the settings it found at open back just before it
    // closes, HUPCL included, and cannot be told not to; the last close of a
    // UART with HUPCL set drops RTS and DTR, the keyed level with this wiring.
    // So its restore and close land on /dev/null put in the port's place, and
    // the port itself is closed here with HUPCL still clear.
    const int fd = static_cast<int>(m_Port->handle());
    FdOwner port(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    FdOwner null(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!port.Valid() || !null.Valid() || ::dup2(null.Get(), fd) < 0) {
      m_Port->close();
      return;
    }
    m_Port->close();
    // Already clear since KeepLinesOnClose; this undoes Qt's restore, and
    // a close has no one left to tell of a failure.
    (void)SetHangUpOnClose(port.Get(), false);
    ::ioctl(port.Get(), TIOCNXCL);  // Qt's release of the exclusive open went to /dev/null too
  }

  std::unique_ptr<QSerialPort> m_Port;
  std::string m_Device;
  bool m_KeepLines = false;
  std::function<void(const std::string&)> m_Lost;
  bool m_LostReported = false;
};

}  // namespace

SerialOpen OpenSerialPort(const std::string& device, int baud, bool rts, bool dtr) {
  SerialOpen result;
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(QString::fromStdString(device));
  if (!port->open(QIODevice::ReadWrite)) {
    result.error = "Cannot Open Comm Port";
    result.detail = device + ": " + port->errorString().toStdString();
    return result;
  }
  // The lines go to their resting level before anything else happens.
  const bool rtsSet = port->setRequestToSend(rts);
  const bool dtrSet = port->setDataTerminalReady(dtr);
  if (!rtsSet || !dtrSet) {
    result.warning = device + ": cannot set RTS and DTR (" + port->errorString().toStdString() + ")";
    port->clearError();
  }
  const bool set = port->setBaudRate(baud) && port->setDataBits(QSerialPort::Data8) &&
                   port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
                   port->setFlowControl(QSerialPort::NoFlowControl);
  if (!set) {
    result.error = "Cannot Set Comm Port state";
    result.detail = device + ": " + port->errorString().toStdString();
    port->close();
    return result;
  }
  result.lines = std::make_unique<QtSerialLines>(std::move(port), device);
  return result;
}

}  // namespace olvek
