// Section WEB of the settings file: whether the web page is served, where,
// and the password that guards it.
#pragma once

#include <string>

#include "core/SettingsSection.h"

namespace olvek {

struct WebSettings {
  static constexpr const char* kUser = "olvek";  // the one user name of basic authentication

  int port = 0;  // 0: no page
  std::string listen = "127.0.0.1";
  std::string password;
};

struct WebSettingsReading {
  WebSettings settings;
  bool on = false;
  std::string why;  // for the log: why the page is off, or where it listens
};

// Anything reachable from beyond this machine without a password would let
// anyone key the transmitter, so such a section leaves the page off.
WebSettingsReading ReadWebSettings(const SettingsSection& section);

}  // namespace olvek
