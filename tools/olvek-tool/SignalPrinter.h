// Prints each signal of the gateway's interface as it comes: its name and
// its argument, one line each.
#pragma once

#include <QDBusMessage>
#include <QObject>

#include <ostream>

namespace olvek::tool {

class SignalPrinter : public QObject {
  Q_OBJECT

 public:
  explicit SignalPrinter(std::ostream& out) : m_Out(out) {}

 public slots:
  void Print(const QDBusMessage& message);

 private:
  std::ostream& m_Out;
};

}  // namespace olvek::tool
