#include "platform/HttpReachabilityCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace olvek {

HttpReachabilityCheck::HttpReachabilityCheck() : HttpReachabilityCheck(Options{}) {}

HttpReachabilityCheck::HttpReachabilityCheck(Options options)
    : m_Options(options), m_Network(std::make_unique<QNetworkAccessManager>()) {
  if (m_Options.direct) m_Network->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  m_Timeout.setSingleShot(true);
  QObject::connect(&m_Timeout, &QTimer::timeout, &m_Context, [this] { Finish(false); });
}

HttpReachabilityCheck::~HttpReachabilityCheck() { Cancel(); }

void HttpReachabilityCheck::Start(const std::string& url, Done done) {
  Cancel();
  m_Done = std::move(done);
  QNetworkRequest request(QUrl(QString::fromStdString(url)));
  request.setRawHeader("Accept", "text/*");
  request.setRawHeader("User-Agent", "OLVEK Amateur Radio Internet Gateway");
  // A redirect is an answer already; following it could lead anywhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = m_Network->get(request);
  m_Reply = reply;
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_Context, [this, reply] { Answered(reply, false); });
  QObject::connect(reply, &QNetworkReply::finished, &m_Context, [this, reply] { Answered(reply, true); });
  m_Timeout.start(m_Options.timeoutMs);
}

void HttpReachabilityCheck::Cancel() {
  m_Timeout.stop();
  m_Done = nullptr;
  if (!m_Reply) return;
  QNetworkReply* reply = m_Reply;
  m_Reply = nullptr;
  QObject::disconnect(reply, nullptr, &m_Context, nullptr);
  // Deleting a reply aborts its request; an abort right here, inside one
  // of the reply's own signals, would upset it.
  reply->deleteLater();
}

void HttpReachabilityCheck::Answered(QNetworkReply* reply, bool finished) {
  if (reply != m_Reply) return;  // a late signal of a check cancelled since
  // The status line is enough: the body is never read.
  const bool status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (status || finished) Finish(status);
}

void HttpReachabilityCheck::Finish(bool reachable) {
  // Cancel clears it: the caller may start the next check from `done`.
  Done done = std::move(m_Done);
  Cancel();
  if (done) done(reachable);
}

}  // namespace olvek
