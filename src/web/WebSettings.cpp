/*
 * Turns section WEB into settings plus a verdict for the log: whether the page is on, why, at what
 * severity, and notes on values not taken. Listen, Password, Hosts and MaxClients are read before
 * Port, so they are filled even when the page ends up off. The page comes on only with a port from
 * 1 to 65535 on a literal address that is loopback or has a password.
 */
#include "web/WebSettings.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QString>

namespace olvek {

namespace {

// "Port=8080 ; page" is no number: the log says so, with the text as written.
std::string NotANumber(const std::string& key, const std::string& text, const std::string& file) {
  return "WEB " + key + "=" + text + " in " + file + " is not a number";
}

std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> names;
  // Commas and whitespace both separate names, which are lower-cased to match the Host the server
  // compares: "Gw, Box" gives gw and box.
  for (const QString& name : QString::fromStdString(list).split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts))
    names.push_back(name.toLower().toStdString());
  return names;
}

}  // namespace

WebSettingsReading ReadWebSettings(const SettingsSection& section, const std::string& file) {
  WebSettingsReading reading;
  WebSettings& settings = reading.settings;
  settings.listen = section.Text("Listen", settings.listen);
  settings.password = section.Text("Password", "");
  settings.hosts = Names(section.Text("Hosts", ""));
  // An empty MaxClients counts as absent; a bad one keeps the default and adds a note.
  if (const auto text = section.Value("MaxClients"); text && !text->empty()) {
    int count = 0;
    const NumberReading number = ReadSettingNumber(*text, count);
    if (number == NumberReading::NotANumber)
      reading.notes.push_back(NotANumber("MaxClients", *text, file) + "; using " + std::to_string(settings.maxClients));
    else if (number == NumberReading::OutOfRange || count < 1)
      reading.notes.push_back("WEB MaxClients=" + *text + " in " + file + " is out of range (1 or more); using " +
                              std::to_string(settings.maxClients));
    else
      settings.maxClients = count;
  }

  const auto port = section.Value("Port");
  if (!port || port->empty()) {
    reading.why = "web page off (no WEB Port in " + file + ")";
    return reading;
  }
  // A Port other than 0 asks for the page: not getting it is a warning.
  reading.severity = Severity::Warning;
  int number = 0;
  switch (ReadSettingNumber(*port, number)) {
    case NumberReading::NotANumber:
      reading.why = "web page off: " + NotANumber("Port", *port, file);
      return reading;
    case NumberReading::OutOfRange:
      // An out-of-range number becomes -1 so that the port range check below reports it.
      number = -1;
      break;
    case NumberReading::Number:
      break;
  }
  // Port 0 asks for no page, so it is information rather than a warning.
  if (number == 0) {
    reading.why = "web page off (WEB Port is 0)";
    reading.severity = Severity::Information;
    return reading;
  }
  if (number < 0 || number > 65535) {
    reading.why = "web page off: WEB Port=" + *port + " in " + file + " is no TCP port (1 to 65535)";
    return reading;
  }
  settings.port = number;
  QHostAddress address;
  if (!address.setAddress(QString::fromStdString(settings.listen))) {
    reading.why = "web page off: WEB Listen " + settings.listen + " is no IP address";
    return reading;
  }
  if (!address.isLoopback() && settings.password.empty()) {
    reading.why = "web page off: it would listen on " + settings.listen +
                  ", beyond this machine, without a WEB Password";
    return reading;
  }
  reading.on = true;
  reading.severity = Severity::Information;
  reading.why = "web page on http://" + settings.listen + ":" + std::to_string(settings.port) + "/";
  return reading;
}

}  // namespace olvek
