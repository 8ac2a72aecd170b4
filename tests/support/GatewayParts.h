// The real session and rig for tests that run the gateway against a real
// server on loopback, as app/ builds them for the program.
#pragma once

#include <memory>

#include "gateway/GatewayController.h"
#include "rig/RigRegistry.h"
#include "session/ServerSession.h"

namespace olvek::test {

inline SessionFactory RealSessions() {
  return [](const SessionSettings& settings, int id, SessionEvents& events, QObject& context,
            MsgQueue<SoundPacket>& sound, Wakeup& wake) {
    return std::make_unique<ServerSession>(settings, id, events, context, sound, wake);
  };
}

inline RigFactory RealRig(const Clock& clock) {
  return [&clock](const SettingsSection& txCtrl, RigEnvironment environment) {
    environment.clock = &clock;
    return RigRegistry().Build(txCtrl, std::move(environment));
  };
}

}  // namespace olvek::test
