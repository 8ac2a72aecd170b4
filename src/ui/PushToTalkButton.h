// The "PTT" button: holding it down sends what the receiver hears to the
// room, letting go ends it. A plain push button reports only a click after
// the release, so this one reports the press and the release on their own.
// Its owner arms it while the gateway may transmit; a press held while it
// was disarmed is sent when it is armed, so the operator need not press
// again.
#pragma once

#include <functional>

#include <QPushButton>

namespace olvek {

class PushToTalkButton : public QPushButton {
 public:
  using Command = std::function<void()>;

  explicit PushToTalkButton(QWidget* parent = nullptr);

  // An empty command sends nothing on its edge.
  void SetCommands(Command press, Command release);
  void SetActive(bool active);
  bool IsActive() const { return m_Active; }
  // The left mouse button or the space bar holds the button down, armed
  // or not.
  bool IsPressed() const { return m_Pressed; }
  // The operator can no longer be holding it (the window lost the focus or
  // was hidden, so the release would go elsewhere): a held press ends.
  void LetGo();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The space bar, for whoever does not use a mouse.
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Press();
  void Release();

  bool m_Pressed = false;
  bool m_Active = false;
  Command m_Press;
  Command m_Release;
};

}  // namespace olvek
