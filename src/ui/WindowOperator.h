// The operator at the window: the gateway's messages as message boxes with
// their texts and icons, and its questions as Yes/No boxes. Neither blocks:
// the gateway runs on while a box waits for the operator. A box whose cause
// has ended goes by itself (its line stays in the log): a sound device
// error once the device is back, the question about a failed connection
// once the gateway no longer tries to connect.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "gateway/GatewayState.h"
#include "gateway/OperatorInterface.h"

namespace olvek {

class MainWindow;

class WindowOperator : public OperatorInterface {
 public:
  // The caption of a box that the gateway gives none.
  static constexpr const char* kCaption = "Vyra - Gateway for Tovra Radio";

  // The window the boxes belong to; before it exists they stand alone.
  void SetParent(QWidget* parent) { m_Parent = parent; }
  // The main window, whose gateway state says when a box's cause has ended.
  void SetParent(MainWindow* window);
  void Follow(const GatewayState& state);

  void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) override;
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override;

 private:
  enum class Cause { SoundDevice, Connecting };
  struct OpenBox {
    QPointer<QMessageBox> box;
    Cause cause;
    bool deviceSeenAway = false;
    QMetaObject::Connection answer;  // cut before a moot question goes, so that it answers nothing
  };
  void OnStatus(const GatewayStatus& status);
  // Whether the box's cause has ended.
  static bool Over(OpenBox& open, const GatewayStatus& status);

  QPointer<QWidget> m_Parent;
  const GatewayState* m_State = nullptr;
  std::vector<OpenBox> m_Open;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek
