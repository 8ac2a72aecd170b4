#include "ui/WindowOperator.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/Controls.h"

namespace olvek {
namespace {

QMessageBox* Box(QWidget* parent, QMessageBox::Icon icon, const std::string& caption, const std::string& text,
                 QMessageBox::StandardButtons buttons) {
  auto* box = new QMessageBox(icon, Text(caption.empty() ? WindowOperator::kCaption : caption.c_str()),
                              Text(text), buttons, parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setAccessibleName(box->windowTitle());
  box->setAccessibleDescription(box->text());
  return box;
}

}  // namespace

void WindowOperator::MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) {
  const auto shape = icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information;
  Box(m_Parent, shape, caption, text, QMessageBox::Ok)->show();
}

void WindowOperator::AskYesNo(const std::string& text, std::function<void(bool)> answer) {
  QMessageBox* box = Box(m_Parent, QMessageBox::Question, {}, text, QMessageBox::Yes | QMessageBox::No);
  // Closing the box without a button is a No. A box destroyed with the
  // window answers nothing: the gateway is going away.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, answer = std::move(answer)] { answer(box->clickedButton() == box->button(QMessageBox::Yes)); });
  box->show();
}

}  // namespace olvek
