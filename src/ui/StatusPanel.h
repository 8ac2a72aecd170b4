// One group of the main window: it shows its part of the gateway state and
// sends its commands; the fields the operator types into are read back into
// the control values, which the window hands to the gateway whole.
#pragma once

#include <QGroupBox>

#include <functional>

#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"

namespace olvek {

struct PanelContext {
  GatewayCommands& commands;
  // The operator changed a field of the control values: the window reads
  // every panel and sends them.
  std::function<void()> edited;
  // Puts the keyboard focus on the push-to-talk button, as after a Send or
  // an edit of the presets while online.
  std::function<void()> focusPushToTalk;
};

class StatusPanel : public QGroupBox {
 public:
  StatusPanel(const QString& title, PanelContext context) : QGroupBox(title), m_Context(std::move(context)) {
    setAccessibleName(title);
  }

  virtual void Show(const GatewayStatus& status, unsigned aspects) = 0;
  // Its fields of the control values, as the operator left them.
  virtual void Read(ControlValues& controls) const { (void)controls; }

 protected:
  GatewayCommands& Commands() { return m_Context.commands; }
  void Edited() {
    if (m_Context.edited) m_Context.edited();
  }
  void FocusPushToTalk() {
    if (m_Context.focusPushToTalk) m_Context.focusPushToTalk();
  }

 private:
  PanelContext m_Context;
};

inline bool Online(const GatewayStatus& status) { return status.link == LinkState::Online; }

}  // namespace olvek
