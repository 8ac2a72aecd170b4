// The operator without a display: a message box has already gone to the log
// (the gateway logs every one), and a question is answered No, as nobody
// is there to answer it.
#pragma once

#include "gateway/OperatorInterface.h"

namespace olvek {

class HeadlessOperator : public OperatorInterface {
 public:
  void MessageBox(const std::string&, MessageIcon, const std::string&) override {}
  void AskYesNo(const std::string&, std::function<void(bool)> answer) override { answer(false); }
};

}  // namespace olvek
