#include "ui/PushToTalkButton.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace olvek {

PushToTalkButton::PushToTalkButton(QWidget* parent) : QPushButton(QStringLiteral("PTT"), parent) {}

void PushToTalkButton::SetCommands(Command press, Command release) {
  m_Press = std::move(press);
  m_Release = std::move(release);
}

void PushToTalkButton::SetActive(bool active) {
  if (active && !m_Active && m_Pressed && m_Press) {
    // Queued: the owner arms the button from its own handling of the state,
    // which should finish before the press starts a transmission.
    QMetaObject::invokeMethod(this, [press = m_Press] { press(); }, Qt::QueuedConnection);
  }
  // Disarming while held sends no release: the owner stopped the
  // transmission itself when it disarmed the button.
  m_Active = active;
}

void PushToTalkButton::Press() {
  if (m_Pressed) return;
  m_Pressed = true;
  if (m_Active && m_Press) m_Press();
}

void PushToTalkButton::Release() {
  if (!m_Pressed) return;
  m_Pressed = false;
  if (m_Active && m_Release) m_Release();
}

void PushToTalkButton::LetGo() {
  Release();
  setDown(false);
}

void PushToTalkButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Press();
  QPushButton::mousePressEvent(event);
}

void PushToTalkButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Release();
  QPushButton::mouseReleaseEvent(event);
}

void PushToTalkButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) Press();
  QPushButton::keyPressEvent(event);
}

void PushToTalkButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) Release();
  QPushButton::keyReleaseEvent(event);
}

void PushToTalkButton::focusOutEvent(QFocusEvent* event) {
  LetGo();
  QPushButton::focusOutEvent(event);
}

}  // namespace olvek
