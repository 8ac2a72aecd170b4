// Section WEB of the settings file: whether the web page is served, where,
// the password that guards it, the names it answers to and how many
// connections it takes at once.
#pragma once

#include <string>
#include <vector>

#include "core/Severity.h"
#include "core/SettingsSection.h"

namespace olvek {

struct WebSettings {
  static constexpr const char* kUser = "olvek";  // the one user name of basic authentication

  int port = 0;  // 0: no page
  std::string listen = "127.0.0.1";
  std::string password;
  // Host names the page answers to besides its address and "localhost";
  // any other name in a request is refused, so a hostile site that points
  // its own name at this machine cannot use the page.
  std::vector<std::string> hosts;
  int maxClients = 64;  // open connections of every kind
};

struct WebSettingsReading {
  WebSettings settings;
  bool on = false;
  std::string why;  // for the log: why the page is off, or where it listens
  // A warning where the section asks for the page and does not get it.
  Severity severity = Severity::Information;
  std::vector<std::string> notes;  // for the log, as warnings: values that were not taken
};

// Anything reachable from beyond this machine without a password would let
// anyone key the transmitter, so such a section leaves the page off. `file`
// names the settings file in the log.
WebSettingsReading ReadWebSettings(const SettingsSection& section, const std::string& file);

}  // namespace olvek
