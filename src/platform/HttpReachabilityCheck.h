// The reachability check as one HTTP GET: any HTTP answer is reachable; no
// connection, or no answer in time, is not. Runs in the calling thread's
// event loop, so it never blocks it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "platform/ReachabilityCheck.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace olvek {

class HttpReachabilityCheck : public ReachabilityCheck {
 public:
  struct Options {
    int timeoutMs = 10000;
    // Past any proxy the system names: for a test that must reach its own
    // server on loopback.
    bool direct = false;
  };

  HttpReachabilityCheck();
  explicit HttpReachabilityCheck(Options options);
  ~HttpReachabilityCheck() override;

  void Start(const std::string& url, Done done) override;
  void Cancel() override;

 private:
  void Answered(QNetworkReply* reply, bool finished);
  void Finish(bool reachable);

  Options m_Options;
  std::unique_ptr<QNetworkAccessManager> m_Network;
  QPointer<QNetworkReply> m_Reply;
  Done m_Done;
  QObject m_Context;
  QTimer m_Timeout;
};

}  // namespace olvek
