/*
 * Implements the ctl command, which drives a running gateway over D-Bus through a private
 * connection to the session or system bus. status reads every property and prints it in the order
 * of PublishedFields, connect, disconnect and change call gateway methods, and watch subscribes to
 * three signals and runs the Qt event loop while SignalPrinter prints each one. Every reply passes
 * through one error check, which turns a missing service into a plain "no gateway" message.
 * SignalPrinter::Print is defined here, so it can share the Text formatting of arguments.
 */
#include "olvek-tool/CtlCommand.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

#include "core/BusNames.h"
#include "gateway/PublishedFields.h"
#include "olvek-tool/Args.h"
#include "olvek-tool/SignalPrinter.h"

namespace olvek::tool {
namespace {

constexpr int kUsageError = 2;
const char* const kCtlUsage = "usage: olvek-tool ctl status|connect|disconnect|change SERVER ROOM PORT|watch "
                              "[--bus session|system]\n";

// Bools print as yes/no; anything else goes through QVariant::toString, so a type it cannot
// convert prints as empty text.
QString Text(const QVariant& value) {
  if (value.userType() == QMetaType::Bool) return value.toBool() ? "yes" : "no";
  return value.toString();
}

// Every call goes to the gateway's service and object path; only the interface and method change,
// because property reads use the standard Properties interface.
QDBusMessage Call(const char* interface, const char* method, const QList<QVariant>& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, interface, method);
  call.setArguments(args);
  return call;
}

}  // namespace

// A signal prints as its member name followed by each argument after a space. std::endl flushes,
// so a piped watcher sees each line as it arrives.
void SignalPrinter::Print(const QDBusMessage& message) {
  QString line = message.member();
  for (const QVariant& argument : message.arguments()) line += ' ' + Text(argument);
  m_Out << line.toStdString() << std::endl;
}

int CtlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Args parsed;
  // Only --bus takes a value. Without it the session bus is used; any value other than session or
  // system is a usage error.
  if (!parsed.Parse(args, {"--bus"}, err)) return kUsageError;
  const std::string busName = parsed.Value("--bus").value_or("session");
  const auto& words = parsed.Positionals();
  if (words.empty() || (busName != "session" && busName != "system")) {
    err << kCtlUsage;
    return kUsageError;
  }
  // A connection of its own, closed before the program ends: the shared
  // bus connections outlive the application object and complain then.
  const QString connectionName = QStringLiteral("olvek-tool ctl");
  QDBusConnection bus = QDBusConnection::connectToBus(
      busName == "system" ? QDBusConnection::SystemBus : QDBusConnection::SessionBus, connectionName);
  // Its destructor runs on every return path, including after the event loop of watch ends, so the
  // named connection is dropped before main returns.
  struct Disconnect {
    QString name;
    ~Disconnect() { QDBusConnection::disconnectFromBus(name); }
  } disconnect{connectionName};
  const std::string where = "the " + busName + " bus";
  if (!bus.isConnected()) {
    err << "olvek-tool ctl: no " << busName << " bus: " << bus.lastError().message().toStdString() << "\n";
    return 1;
  }
  // Every answer that is an error ends the command with its text.
  auto answer = [&](const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ErrorMessage) return true;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
      err << "olvek-tool ctl: no gateway on " << where << " (" << kBusService << ")\n";
    else
      err << "olvek-tool ctl: " << reply.errorMessage().toStdString() << "\n";
    return false;
  };

  const std::string& verb = words[0];
  if (verb == "status" && words.size() == 1) {
    const QDBusMessage reply =
        bus.call(Call("org.freedesktop.DBus.Properties", "GetAll", {QString::fromUtf8(kBusInterface)}));
    if (!answer(reply)) return 1;
    QVariantMap all;
    // GetAll answers with one dictionary of name to variant, wrapped as a QDBusArgument. It is
    // unpacked into a map, and a field the gateway did not send reads as an invalid QVariant.
    reply.arguments().value(0).value<QDBusArgument>() >> all;
    // Every published field, worded as every face words it; a list one
    // line per entry.
    for (const PublishedField& field : PublishedFields()) {
      const QVariant value = all.value(field.name);
      if (field.kind == FieldKind::TextList) {
        for (const QString& entry : value.toStringList()) out << field.label << ": " << entry.toStdString() << "\n";
        continue;
      }
      out << field.label << ": " << FieldText(field, value) << "\n";
    }
    return 0;
  }
  // Extra words after a verb match no branch and fall through to the usage error at the end.
  if ((verb == "connect" || verb == "disconnect") && words.size() == 1)
    return answer(bus.call(Call(kBusInterface, verb == "connect" ? "Connect" : "Disconnect"))) ? 0 : 1;
  if (verb == "change" && words.size() == 4) {
    bool number = false;
    // `number` is false for text that is not an integer; the range then excludes 0 and anything
    // beyond a 16-bit port.
    const int port = QString::fromStdString(words[3]).toInt(&number);
    if (!number || port < 1 || port > 65535) {
      err << "olvek-tool ctl change: the port must be a number from 1 to 65535\n";
      return kUsageError;
    }
    return answer(bus.call(Call(kBusInterface, "ChangeTo",
                                {QString::fromStdString(words[1]), QString::fromStdString(words[2]), port})))
               ? 0
               : 1;
  }
  if (verb == "watch" && words.size() == 1) {
    // Fails early when no gateway is there to watch.
    if (!answer(bus.call(Call("org.freedesktop.DBus.Properties", "Get",
                              {QString::fromUtf8(kBusInterface), QStringLiteral("State")}))))
      return 1;
    SignalPrinter printer(out);
    // `printer` lives on this function's stack, which stays until exec returns, so every connected
    // slot has a live receiver.
    for (const char* signal : {"StateChanged", "TalkerChanged", "KeyedChanged"})
      bus.connect(kBusService, kBusPath, kBusInterface, signal, &printer, SLOT(Print(QDBusMessage)));
    // Runs until the application quits; exec's return value becomes the command's exit status.
    return QCoreApplication::exec();
  }
  err << kCtlUsage;
  return kUsageError;
}

}  // namespace olvek::tool
