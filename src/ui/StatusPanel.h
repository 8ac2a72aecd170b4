// One group of the main window: it shows its part of the gateway state and
// sends its commands; the fields the operator types into are read back into
// the control values, which the window hands to the gateway whole.
#pragma once

#include <QGroupBox>

#include <QWidget>

#include <functional>
#include <vector>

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

  // Marks each of its fields that failed its check, with the gateway's
  // message as its tooltip and description; the others as they were.
  void ShowFieldErrors(const std::vector<FieldError>& errors) {
    for (Field& field : m_Fields) {
      const FieldError* error = nullptr;
      for (const FieldError& each : errors)
        if (each.field == field.field) error = &each;
      if (error == nullptr && !field.marked) continue;
      if (error && !field.marked) field.tip = field.widget->toolTip();
      const QString message = error ? QString::fromStdString(error->message) : QString();
      field.marked = error != nullptr;
      field.widget->setProperty("fieldError", field.marked);
      field.widget->setStyleSheet(field.marked ? QStringLiteral("border: 2px solid #c00000;") : QString());
      field.widget->setToolTip(field.marked ? message : field.tip);
      field.widget->setAccessibleDescription(message);
    }
  }

 protected:
  GatewayCommands& Commands() { return m_Context.commands; }
  // A widget that shows one field of the control values, for its errors.
  void ShowsField(std::string ControlValues::*field, QWidget* widget) { m_Fields.push_back({field, widget, false, {}}); }
  void Edited() {
    if (m_Context.edited) m_Context.edited();
  }
  void FocusPushToTalk() {
    if (m_Context.focusPushToTalk) m_Context.focusPushToTalk();
  }

 private:
  struct Field {
    std::string ControlValues::*field;
    QWidget* widget;
    bool marked = false;
    QString tip;  // its own tooltip, while the error's shows
  };
  PanelContext m_Context;
  std::vector<Field> m_Fields;
};

inline bool Online(const GatewayStatus& status) { return status.link == LinkState::Online; }

}  // namespace olvek
