// What needs an answer from a person: message boxes with their exact texts,
// and the yes/no question. Everything else a face shows comes from
// GatewayState. Called on the main thread only.
#pragma once

#include <functional>
#include <string>

namespace olvek {

enum class MessageIcon { Information, Error };

class OperatorInterface {
 public:
  virtual ~OperatorInterface() = default;

  virtual void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption = {}) = 0;
  // Asks without blocking; `answer` runs on the main thread once the
  // operator has answered (true for Yes).
  virtual void AskYesNo(const std::string& text, std::function<void(bool)> answer) = 0;
};

}  // namespace olvek
