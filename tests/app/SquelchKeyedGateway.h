// A gateway as a process test runs it to see it carry the room to the
// transmitter and the receiver to the room: keyed by RTS of a pseudo-
// terminal (inverted), its squelch on CTS of the same port, on the simulated
// radio whose receiver plays a tone.
#pragma once

#include <algorithm>
#include <string>

#include "audio/MixInSound.h"
#include "audio/WavWriter.h"
#include "vyra-server/VyraServer.h"

namespace olvek::test {

// Settings for room TEST of a server on loopback; `more` follows them. CTS
// asserted is no carrier: with SQLREV 0 the squelch opens when CTS drops.
inline std::string SquelchKeyedSettings(int serverPort, const std::string& ptyPath, const std::string& more = "") {
  return "[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" + std::to_string(serverPort) +
         "\nCALL=QA1BC-L\nROOM=TEST\nVOVB=0\nSQUE=200\n[TX_CTRL]\nTYPE=2\nCOMPORT=1\nCOM1=" + ptyPath +
         "\nLINE=0\nREV=1\nSQLLINE=1\nSQLREV=0\n" + more;
}

// Two seconds of a 700 Hz tone, for the receiver to play.
inline bool WriteReceiverTone(const std::string& path) {
  MixInSound voice;
  voice.MakeTone(700, 2000, 8000, 0, 0);
  return WriteWav(path, voice.samples).Ok();
}

// Whether the gateway is in room TEST of `server` now.
inline bool InRoomTest(server::VyraServer& server) {
  const auto stations = server.Stations("TEST");
  return std::find(stations.begin(), stations.end(), "QA1BC-L") != stations.end();
}

}  // namespace olvek::test
