// The main window over a gateway state set by hand, with the commands its
// controls send written down: what the window tests start from.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "support/FakeMixerControl.h"
#include "ui/MainWindow.h"
#include "ui/RecordingCommands.h"

namespace olvek::test {

// The control of `root` that carries `name` as its accessible name.
template <typename Widget>
Widget* Named(const QWidget& root, const QString& name) {
  for (Widget* widget : root.findChildren<Widget*>())
    if (widget->accessibleName() == name) return widget;
  ADD_FAILURE() << "no control named \"" << name.toStdString() << '"';
  return nullptr;
}

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() {
    state.Update(~0u, [](GatewayStatus& status) {
      status.settings = DefaultMainSettings();
      status.controls = ControlsOf(status.settings);
    });
  }
  MainWindow& Window() {
    if (!window) window = std::make_unique<MainWindow>(state, commands, MainWindow::MixerControls{});
    return *window;
  }
  void GoOnline(std::vector<Station> stations, const std::string& talker) {
    state.Update(kAspectLink | kAspectRoom | kAspectRadio, [&](GatewayStatus& status) {
      status.link = LinkState::Online;
      status.caption = "QA1BC-L";
      status.stations = std::move(stations);
      status.talker = talker;
      status.gatewayTalks = talker == "QA1BC-L";
      status.pushToTalkAvailable = true;
    });
  }

  GatewayState state;
  RecordingCommands commands;
  MixerState input, output;  // the card's controls, outliving the window's faders
  std::unique_ptr<MainWindow> window;
};

}  // namespace olvek::test
