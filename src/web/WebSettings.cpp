#include "web/WebSettings.h"

#include <QHostAddress>
#include <QString>

namespace olvek {

WebSettingsReading ReadWebSettings(const SettingsSection& section) {
  WebSettingsReading reading;
  WebSettings& settings = reading.settings;
  settings.port = section.Int("Port", 0);
  settings.listen = section.Text("Listen", settings.listen);
  settings.password = section.Text("Password", "");
  if (settings.port == 0) {
    reading.why = "web page off (WEB Port is 0)";
    return reading;
  }
  if (settings.port < 0 || settings.port > 65535) {
    reading.why = "web page off: WEB Port " + std::to_string(settings.port) + " is no TCP port";
    return reading;
  }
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
  reading.why = "web page on http://" + settings.listen + ":" + std::to_string(settings.port) + "/";
  return reading;
}

}  // namespace olvek
