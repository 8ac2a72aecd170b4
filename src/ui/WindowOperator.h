// The operator at the window: the gateway's messages as message boxes with
// their texts and icons, and its questions as Yes/No boxes. Neither blocks:
// the gateway runs on while a box waits for the operator.
#pragma once

#include <QPointer>
#include <QWidget>

#include "gateway/OperatorInterface.h"

namespace olvek {

class WindowOperator : public OperatorInterface {
 public:
  // The caption of a box that the gateway gives none.
  static constexpr const char* kCaption = "Vyra - Gateway for Tovra Radio";

  // The window the boxes belong to; before it exists they stand alone.
  void SetParent(QWidget* parent) { m_Parent = parent; }

  void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) override;
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override;

 private:
  QPointer<QWidget> m_Parent;
};

}  // namespace olvek
