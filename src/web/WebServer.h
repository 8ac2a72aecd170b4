// The supervisory web page: one more face of the gateway state. It serves
// the page, the state as JSON (once, or live as it changes), the metrics
// for Prometheus and a few actions, each sent as a command.
#pragma once

#include <QAbstractHttpServer>

#include <cstdint>
#include <optional>

#include "core/Clock.h"
#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"
#include "web/ActivityLog.h"
#include "web/EventStreams.h"
#include "web/RequestGate.h"
#include "web/StatusSnapshot.h"
#include "web/WebSettings.h"

namespace olvek {

class WebServer : public QAbstractHttpServer {
 public:
  // The settings' MaxClients stands for `requestLimits.maxClients`.
  WebServer(const GatewayState& state, GatewayCommands& commands, WebSettings settings, const Clock& clock,
            EventStreamLimits streamLimits = {}, RequestLimits requestLimits = {});

  // Listens on the settings' address and port (0: any free one); the port
  // it listens on, or none.
  std::optional<uint16_t> Start();

  // How many /api/events streams are open.
  size_t EventStreamCount() const { return m_Streams.Count(); }
  // How many connections are open, at any stage.
  size_t ConnectionCount() const { return m_Gate ? m_Gate->OpenCount() : 0; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  // Only under the names it is meant to be reached by: a hostile site that
  // points a name of its own at this machine (DNS rebinding) is refused.
  bool ServedHost(const QHttpServerRequest& request, const QTcpSocket& socket) const;
  bool Authorised(const QHttpServerRequest& request) const;
  // An action is taken only from the page's own site.
  static bool SameSite(const QHttpServerRequest& request);
  // The command for an action's path: whether it was taken, or none when
  // there is no such action.
  std::optional<Status> Act(const QString& path);
  const GatewayState& m_State;
  GatewayCommands& m_Commands;
  WebSettings m_Settings;
  RequestLimits m_RequestLimits;
  RequestGate* m_Gate = nullptr;  // a child, once listening
  QByteArray m_ExpectedAuthorization;
  ActivityLog m_Activity;
  StatusSnapshot m_Snapshot;
  EventStreams m_Streams;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek
