/*
 * Answers each HTTP request after two checks in fixed order: the Host header must name the address
 * the connection arrived on, localhost or a configured name, and then the Authorization header
 * must match the configured password. Only then is the percent-decoded path routed. A POST becomes
 * a GatewayCommands call through Act once its Origin is the page's own, and a GET gets the
 * built-in page, the cached status JSON, the metrics or a live event stream. The constructor
 * subscribes to GatewayState so that each change feeds the activity log, marks the snapshot stale
 * and wakes the streams; Start hands listening to a RequestGate.
 */
#include "web/WebServer.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>

#include "web/MetricsText.h"

namespace olvek {

namespace {

using Code = QHttpServerResponder::StatusCode;

// Takes as long for a wrong guess that shares a long prefix as for one that
// shares none, so that the answer's timing gives the password away bit by bit
// to no one.
bool SameBytes(const QByteArray& given, const QByteArray& expected) {
  // The size difference seeds the result, so a guess that is a prefix of the expected value, e.g.
  // 5 bytes of a 12-byte header, still fails.
  unsigned difference = static_cast<unsigned>(given.size() ^ expected.size());
  // The loop runs over the expected length only, so its time follows the stored value and not how
  // much of the guess is right; bytes past the end of a shorter guess count as zero.
  for (qsizetype i = 0; i < expected.size(); ++i) {
    const char g = i < given.size() ? given[i] : 0;
    difference |= static_cast<unsigned char>(g ^ expected[i]);
  }
  return difference == 0;
}

void Answer(QHttpServerResponder& responder, const QByteArray& body, const QByteArray& type, Code code) {
  responder.write(body, {{"Content-Type", type}, {"Cache-Control", "no-store"}, {"Connection", "close"}}, code);
}

// The path every route and check goes by: percent-decoded, with "." and
// ".." resolved, so that /api/%63onnect is /api/connect to each of them.
QString DecodedPath(const QHttpServerRequest& request) {
  return request.url().adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
}

// The name in a Host header without its port, in lower case; empty when the
// header is no host and port.
QString HostName(const QByteArray& header) {
  QString name = QString::fromLatin1(header).toLower();
  QString port;
  // A bracketed IPv6 literal such as [::1]:8080 splits at the closing bracket into name ::1 and
  // port text :8080; an opening bracket with no closing one gives no host.
  if (name.startsWith('[')) {
    const qsizetype end = name.indexOf(']');
    if (end < 0) return {};
    port = name.mid(end + 1);
    name = name.mid(1, end - 1);
  } else if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
    port = name.mid(colon);
    name = name.left(colon);
  }
  // The port text may be empty or a colon and one to five digits, and the name may hold only
  // lower-case letters, digits, dots, underscores, colons and hyphens; anything else makes the
  // whole header count as no host.
  static const QRegularExpression portPattern("^(:[0-9]{1,5})?$");
  static const QRegularExpression namePattern("^[a-z0-9._:-]+$");
  if (!portPattern.match(port).hasMatch() || !namePattern.match(name).hasMatch()) return {};
  return name;
}

}  // namespace

// m_Snapshot and m_Streams are declared after what they capture, so m_State and m_Activity exist
// when they are built; both stream callbacks read the snapshot, so live pages get the same cached
// JSON as /api/status.
WebServer::WebServer(const GatewayState& state, GatewayCommands& commands, WebSettings settings, const Clock& clock,
                     EventStreamLimits streamLimits, RequestLimits requestLimits)
    : m_State(state),
      m_Commands(commands),
      m_Settings(std::move(settings)),
      m_RequestLimits(requestLimits),
      m_Activity(clock),
      m_Snapshot(m_State, m_Activity),
      m_Streams([this] { return m_Snapshot.Text(); }, [this] { return m_Snapshot.ShownChanged(); }, streamLimits) {
  // With no password the expected header stays empty, which Authorised takes as letting every
  // request through; otherwise it is the exact header a browser sends: Basic, then the base64 of
  // kUser, a colon and the password.
  if (!m_Settings.password.empty())
    m_ExpectedAuthorization =
        "Basic " + (QByteArray(WebSettings::kUser) + ":" + QByteArray::fromStdString(m_Settings.password)).toBase64();
  // A setting under 1 is raised to 1, and the settings' count replaces whatever maxClients the
  // caller passed in requestLimits.
  m_RequestLimits.maxClients = static_cast<size_t>(std::max(1, m_Settings.maxClients));
  m_Activity.Take(m_State.Status());
  m_Observation = m_State.Observe([this](const GatewayStatus& status, unsigned aspects) {
    // Only room, radio and link changes feed the activity log; every change reaches the snapshot,
    // which ignores aspects the page does not show.
    if (aspects & (kAspectRoom | kAspectRadio | kAspectLink)) m_Activity.Take(status);
    m_Snapshot.Changed(aspects);
    // Streams are woken only for shown aspects, so a change the page cannot see sends nothing to
    // live pages.
    if (aspects & StatusSnapshot::kShownAspects) m_Streams.Changed(aspects);
  });
}

std::optional<uint16_t> WebServer::Start() {
  auto gate = std::make_unique<RequestGate>(
      m_RequestLimits, [this](const QTcpSocket& socket) { return m_Streams.Holds(socket); });
  // If listening fails the unique_ptr deletes the gate and m_Gate stays null, so ConnectionCount
  // reports 0.
  if (!gate->listen(QHostAddress(QString::fromStdString(m_Settings.listen)), static_cast<quint16>(m_Settings.port)))
    return std::nullopt;
  m_Gate = gate.release();
  bind(m_Gate);  // it becomes this server's child
  return m_Gate->serverPort();
}

bool WebServer::ServedHost(const QHttpServerRequest& request, const QTcpSocket& socket) const {
  const QString name = HostName(request.value("Host"));
  if (name.isEmpty()) return false;
  if (const QHostAddress address(name); !address.isNull())
    return address.isEqual(socket.localAddress(), QHostAddress::ConvertV4MappedToIPv4);
  return name == "localhost" ||
         std::find(m_Settings.hosts.begin(), m_Settings.hosts.end(), name.toStdString()) != m_Settings.hosts.end();
}

bool WebServer::Authorised(const QHttpServerRequest& request) const {
  if (m_ExpectedAuthorization.isEmpty()) return true;
  // A request without the header reads an empty value and fails on its size.
  return SameBytes(request.value("Authorization"), m_ExpectedAuthorization);
}

bool WebServer::SameSite(const QHttpServerRequest& request) {
  const QByteArray origin = request.value("Origin");
  if (origin.isEmpty()) return true;  // not sent by a browser on behalf of another page
  const QUrl url(QString::fromLatin1(origin));
  const QByteArray host = request.value("Host");
  if (!url.isValid() || url.host().isEmpty() || host.isEmpty()) return false;
  const int defaultPort = url.scheme() == "https" ? 443 : 80;
  QString named = url.host();
  if (named.contains(':')) named = "[" + named + "]";  // an IPv6 address, as a Host header writes it
  const int port = url.port(defaultPort);
  const QString withPort = named + ":" + QString::number(port);
  const QString seen = QString::fromLatin1(host);
  return seen.compare(withPort, Qt::CaseInsensitive) == 0 ||
         (port == defaultPort && seen.compare(named, Qt::CaseInsensitive) == 0);
}

std::optional<Status> WebServer::Act(const QString& path) {
  if (path == "/api/connect") return m_Commands.Connect();
  if (path == "/api/disconnect") {
    m_Commands.Disconnect();
  } else if (path == "/api/tx-disable") {
    m_Commands.SetTransmitterDisabled(true);
  } else if (path == "/api/tx-enable") {
    m_Commands.SetTransmitterDisabled(false);
  } else if (path.startsWith("/api/preset/")) {
    bool number = false;
    // The text after the prefix must parse as an unsigned number: /api/preset/2 gives 2, while
    // /api/preset/x or a bare /api/preset/ gives no action.
    const uint index = path.mid(static_cast<qsizetype>(sizeof("/api/preset/") - 1)).toUInt(&number);
    const GatewayStatus& status = m_State.Status();
    // An index past the configured presets counts as no such action and answers 404 rather than a
    // refusal.
    if (!number || index >= status.settings.presets.size()) return std::nullopt;
    return m_Commands.UsePreset(index);
  } else {
    return std::nullopt;
  }
  return Status::Done();
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  // Host is checked before the password, so a request under a foreign name gets 421 and never the
  // 401 challenge; both checks come before the path is read, so every route is guarded alike.
  if (!ServedHost(request, *socket)) {
    Answer(responder, "this page is not served under that name\n", "text/plain", Code::MisdirectedRequest);
    return true;
  }
  if (!Authorised(request)) {
    responder.write(QByteArray("password needed\n"),
                    {{"Content-Type", "text/plain"},
                     {"WWW-Authenticate", "Basic realm=\"olvek\", charset=\"UTF-8\""},
                     {"Connection", "close"}},
                    Code::Unauthorized);
    return true;
  }
  const QString path = DecodedPath(request);
  const auto method = request.method();
  if (method == QHttpServerRequest::Method::Post) {
    if (!SameSite(request)) {
      Answer(responder, "another site may not act here\n", "text/plain", Code::Forbidden);
    } else if (const std::optional<Status> acted = Act(path); !acted) {
      Answer(responder, "no such action\n", "text/plain", Code::NotFound);
    } else if (*acted) {
      Answer(responder, "{\"ok\":true}\n", "application/json", Code::Ok);
    } else {
      // Refused, with what the window would have said.
      const QJsonObject refusal{{"ok", false}, {"error", QString::fromStdString(acted->Reason())}};
      Answer(responder, QJsonDocument(refusal).toJson(QJsonDocument::Compact) + "\n", "application/json",
             Code::Conflict);
    }
    return true;
  }
  if (method != QHttpServerRequest::Method::Get) {
    Answer(responder, "GET or POST only\n", "text/plain", Code::MethodNotAllowed);
    return true;
  }
  if (path == "/") {
    QFile page(":/web/index.html");
    if (!page.open(QIODevice::ReadOnly)) {
      Answer(responder, "the page is missing from this build\n", "text/plain", Code::InternalServerError);
      return true;
    }
    Answer(responder, page.readAll(), "text/html; charset=utf-8", Code::Ok);
  } else if (path == "/api/status") {
    Answer(responder, m_Snapshot.Text(), "application/json", Code::Ok);
  } else if (path == "/metrics") {
    Answer(responder, QByteArray::fromStdString(MetricsText(m_State.Status())), kMetricsContentType, Code::Ok);
  } else if (path == "/api/events") {
    // At the stream limit the request is refused with 503; otherwise the responder is handed to
    // the streams.
    if (m_Streams.Full())
      Answer(responder, "too many live pages open\n", "text/plain", Code::ServiceUnavailable);
    else
      m_Streams.Open(responder, socket);
  } else {
    Answer(responder, "not found\n", "text/plain", Code::NotFound);
  }
  return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  Answer(responder, "not found\n", "text/plain", Code::NotFound);
}

}  // namespace olvek
