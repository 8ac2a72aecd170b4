/*
 * Shows the gateway's messages and yes or no questions as non-modal boxes over the main window. It
 * closes two kinds by itself when the state makes them stale. A question asked while the link was
 * connecting closes once the link leaves Connecting. A sound-device error closes once that device
 * was seen away and is back. Follow subscribes to the state, and OnStatus sweeps m_Open on radio
 * or link changes. Without a state from SetParent or Follow, no box is tracked.
 */
#include "ui/WindowOperator.h"

#include <QPushButton>

#include <algorithm>

#include "gateway/DeviceHealth.h"
#include "ui/Controls.h"
#include "ui/MainWindow.h"

namespace olvek {
namespace {

QMessageBox* Box(QWidget* parent, QMessageBox::Icon icon, const std::string& caption, const std::string& text,
                 QMessageBox::StandardButtons buttons) {
  // An empty caption takes kCaption. Each box deletes itself on close, so its QPointer in m_Open
  // turns null.
  auto* box = new QMessageBox(icon, Text(caption.empty() ? WindowOperator::kCaption : caption.c_str()),
                              Text(text), buttons, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setAccessibleName(box->windowTitle());
  box->setAccessibleDescription(box->text());
  return box;
}

bool SoundDeviceAway(const GatewayStatus& status) {
  return std::any_of(status.lostDevices.begin(), status.lostDevices.end(),
                     [](const LostDevice& lost) { return lost.kind == kSoundDeviceKind; });
}

}  // namespace

void WindowOperator::SetParent(MainWindow* window) {
  m_Parent = window;
  if (window) Follow(window->State());
}

void WindowOperator::Follow(const GatewayState& state) {
  m_State = &state;
  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) {
    // Only radio or link changes can end a box.
    if (aspects & (kAspectRadio | kAspectLink)) OnStatus(status);
  });
}

void WindowOperator::MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) {
  const auto shape = icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
  QMessageBox* box = Box(m_Parent, shape, caption, text, QMessageBox::Ok);
  // The sound card's errors are the state's device status as they are told.
  if (m_State && icon == MessageIcon::Error && text == m_State->Status().deviceStatus)
    m_Open.push_back({box, Cause::SoundDevice, SoundDeviceAway(m_State->Status()), {}});
  box->show();
}

void WindowOperator::AskYesNo(const std::string& text, std::function<void(bool)> answer) {
  QMessageBox* box = Box(m_Parent, QMessageBox::Question, {}, text, QMessageBox::Yes | QMessageBox::No);
  // Closing the box without a button is a No. A box destroyed with the
  // window answers nothing: the gateway is going away.
  const QMetaObject::Connection answering = QObject::connect(
      box, &QMessageBox::finished, box,
      [box, answer = std::move(answer)] { answer(box->clickedButton() == box->button(QMessageBox::Yes)); });
  // The box is tracked only if the link is connecting when the question is asked. The stored
  // connection lets OnStatus silence the answer.
  if (m_State && m_State->Status().link == LinkState::Connecting)
    m_Open.push_back({box, Cause::Connecting, false, answering});
  box->show();
}

bool WindowOperator::Over(OpenBox& open, const GatewayStatus& status) {
  if (open.cause == Cause::Connecting) return status.link != LinkState::Connecting;
  // The error comes before the loss is known: the box waits for the device
  // to go and then come back.
  const bool away = SoundDeviceAway(status);
  // The flag sticks. For example, an error while the device is present gives false, so the box
  // stays open. Then away gives true, and it still stays open. Then back ends it.
  open.deviceSeenAway = open.deviceSeenAway || away;
  return open.deviceSeenAway && !away;
}

void WindowOperator::OnStatus(const GatewayStatus& status) {
  // Boxes that are already destroyed are dropped first.
  std::erase_if(m_Open, [](const OpenBox& open) { return open.box.isNull(); });
  std::vector<QPointer<QMessageBox>> ended;
  for (OpenBox& open : m_Open) {
    if (!Over(open, status)) continue;
    // The connection is cut before close, so a box that the state ends answers nothing.
    QObject::disconnect(open.answer);
    ended.push_back(open.box);
  }
  std::erase_if(m_Open, [&](const OpenBox& open) {
    return std::find(ended.begin(), ended.end(), open.box) != ended.end();
  });
  // The boxes are closed only after m_Open has been trimmed.
  for (const QPointer<QMessageBox>& box : ended)
    if (box) box->close();
}

}  // namespace olvek
