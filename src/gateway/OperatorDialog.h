// What the gateway tells the operator and asks: each message goes to the
// log as well as to the operator's interface, so an unattended gateway's
// log shows what a person at the window would have seen.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "gateway/GatewayState.h"
#include "gateway/OperatorInterface.h"

namespace olvek {

class OperatorDialog {
 public:
  OperatorDialog(OperatorInterface& ui, GatewayState& state) : m_Ui(ui), m_State(state) {}

  // Logged as "error: ..." or "message: ...", on one line.
  void Tell(const std::string& text, MessageIcon icon, const std::string& caption = {});
  // Shown only: help texts, and messages whose cause the caller logged.
  void Show(const std::string& text, MessageIcon icon) { m_Ui.MessageBox(text, icon); }
  // Asked without blocking: the sound card keeps running meanwhile. An
  // answer that comes after the dialog has gone is dropped.
  void Ask(const std::string& question, std::function<void(bool yes)> answer);

 private:
  OperatorInterface& m_Ui;
  GatewayState& m_State;
  QObject m_Alive;
};

}  // namespace olvek
