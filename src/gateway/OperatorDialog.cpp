/*
 * Routes each message and question both to the log and to the operator's interface. Tell logs a
 * one-line form before showing the box, and Ask logs the question and later its answer.
 */
#include "gateway/OperatorDialog.h"

#include <QPointer>

namespace olvek {
namespace {

std::string OneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

void OperatorDialog::Tell(const std::string& text, MessageIcon icon, const std::string& caption) {
  m_State.Log(std::string(icon == MessageIcon::Error ? "error" : "message") +
                  (caption.empty() ? "" : " [" + caption + "]") + ": " + OneLine(text),
              icon == MessageIcon::Error ? Severity::Error : Severity::Information);
  m_Ui.MessageBox(text, icon, caption);
}

void OperatorDialog::Ask(const std::string& question, std::function<void(bool yes)> answer) {
  m_State.Log("question: " + question);
  // The QPointer nulls itself when m_Alive, a member, is destroyed with the dialog, so a late
  // answer returns without touching this.
  QPointer<QObject> alive(&m_Alive);
  m_Ui.AskYesNo(question, [this, alive, answer = std::move(answer)](bool yes) {
    if (!alive) return;
    m_State.Log(yes ? "answer: Yes" : "answer: No");
    answer(yes);
  });
}

}  // namespace olvek
