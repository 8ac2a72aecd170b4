#include "rig/SerialLines.h"

#include <termios.h>

#include <QSerialPort>
#include <QThread>

namespace olvek {
namespace {

class QtSerialLines : public SerialLines {
 public:
  explicit QtSerialLines(std::unique_ptr<QSerialPort> port) : m_Port(std::move(port)) {}
  ~QtSerialLines() override { m_Port->close(); }

  bool SetRts(bool asserted) override { return m_Port->setRequestToSend(asserted); }
  bool SetDtr(bool asserted) override { return m_Port->setDataTerminalReady(asserted); }
  bool Cts() override { return m_Port->pinoutSignals() & QSerialPort::ClearToSendSignal; }
  bool Dsr() override { return m_Port->pinoutSignals() & QSerialPort::DataSetReadySignal; }
  bool WriteByte(uint8_t byte) override {
    const char c = static_cast<char>(byte);
    return m_Port->write(&c, 1) == 1 && m_Port->waitForBytesWritten(1000);
  }
  std::optional<uint8_t> ReadByte(int timeoutMs) override {
    if (m_Port->bytesAvailable() == 0 && !m_Port->waitForReadyRead(timeoutMs)) return std::nullopt;
    char c = 0;
    if (m_Port->read(&c, 1) != 1) return std::nullopt;
    return static_cast<uint8_t>(c);
  }
  bool KeepLinesOnClose(bool keep) override {
    termios tio {};
    const int fd = static_cast<int>(m_Port->handle());
    if (::tcgetattr(fd, &tio) != 0) return false;
    if (keep)
      tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    else
      tio.c_cflag |= HUPCL;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
  }
  std::string Device() const override { return m_Port->portName().toStdString(); }
  void HandTo(QThread* thread) override { m_Port->moveToThread(thread); }

 private:
  std::unique_ptr<QSerialPort> m_Port;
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
  port->setRequestToSend(rts);
  port->setDataTerminalReady(dtr);
  const bool set = port->setBaudRate(baud) && port->setDataBits(QSerialPort::Data8) &&
                   port->setParity(QSerialPort::NoParity) && port->setStopBits(QSerialPort::OneStop) &&
                   port->setFlowControl(QSerialPort::NoFlowControl);
  if (!set) {
    result.error = "Cannot Set Comm Port state";
    result.detail = device + ": " + port->errorString().toStdString();
    port->close();
    return result;
  }
  result.lines = std::make_unique<QtSerialLines>(std::move(port));
  return result;
}

}  // namespace olvek
