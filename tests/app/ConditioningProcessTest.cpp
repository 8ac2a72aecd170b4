// The audio conditioning and the tone squelch in the gateway program: a
// child process on the simulated radio, whose receiver plays a WAV made
// here, a Vyra server on loopback and a station in the room that records
// what reaches it and talks back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AudioLevel.h"
#include "audio/MixInSound.h"
#include "audio/SoundPacket.h"
#include "audio/WavWriter.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using test::ChildProcess;
using test::Eventually;

constexpr const char* kCall = "QA1BC-L";
constexpr int kRate = 8000;
constexpr double kSquelchTone = 88.5;
constexpr double kVoiceWithTone = 700;  // what the receiver hears while the tone is sent
constexpr double kVoiceAlone = 1500;    // and while it is not

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<double> SineAt(double hz, float dbfs, double seconds) {
  std::vector<double> out(static_cast<size_t>(seconds * kRate));
  const double amplitude = DbfsToAmplitude(dbfs) * kFullScale;
  for (size_t i = 0; i < out.size(); ++i) out[i] = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate);
  return out;
}

int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  for (const int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  return peak;
}

// The level at `hz` of a stretch of samples, in dBFS of a sine.
double LevelAt(const std::vector<int16_t>& samples, double hz) {
  std::complex<double> sum;
  for (size_t i = 0; i < samples.size(); ++i)
    sum += static_cast<double>(samples[i]) * std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / kRate);
  const double amplitude = 2 * std::abs(sum) / static_cast<double>(samples.size()) / kFullScale;
  return 20 * std::log10(std::max(amplitude, 1e-9));
}

class ConditioningProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server::ServerOptions options;
    options.port = 0;
    server = std::make_unique<server::VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
  }
  void TearDown() override { server->Stop(); }

  // Settings for room TEST of the server, with `txCtrl` in TX_CTRL.
  void WriteConfig(const std::string& txCtrl) {
    std::ofstream(config) << "[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" << server->Port()
                          << "\nCALL=QA1BC-L\nROOM=TEST\nVOVB=0\nSQUE=200\n[TX_CTRL]\n" << txCtrl;
  }
  std::vector<std::string> Args(const std::vector<std::string>& more) {
    std::vector<std::string> args = {OLVEK_BINARY, "--headless", "--config", config, "--log",
                                     log,          "--tx-wav",   tx,         "--bus",  "none"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  bool InRoom() const {
    const auto stations = server->Stations("TEST");
    return std::find(stations.begin(), stations.end(), kCall) != stations.end();
  }
  static void EndsCleanly(ChildProcess& gateway) {
    gateway.Signal(SIGTERM);
    const auto status = gateway.Wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  }

  test::TempDir temp{"olvek-conditioning"};
  const std::string config = temp.File("olvek.ini");
  const std::string log = temp.File("olvek.log");
  const std::string tx = temp.File("tx.wav");
  std::unique_ptr<server::VyraServer> server;
};

// The receiver, in a loop: 3 s of a voice alone, then 3 s of another voice
// with the squelch tone under it at the same level. With SQLLINE=6 the room
// hears the voice with the tone, and of the other only what the squelch's
// closing lets through; and the high-pass filter keeps the tone from it.
TEST_F(ConditioningProcessTest, TheToneSquelchSendsOnlyWhileTheToneIsThereAndTheHighPassKeepsTheToneOut) {
  std::vector<int16_t> receiver;
  for (const double hz : {kVoiceAlone, kVoiceWithTone}) {
    const auto voice = SineAt(hz, -20, 3.0);
    const auto tone = SineAt(kSquelchTone, -20, 3.0);
    for (size_t i = 0; i < voice.size(); ++i)
      receiver.push_back(static_cast<int16_t>(std::lround(voice[i] + (hz == kVoiceWithTone ? tone[i] : 0.0))));
  }
  ASSERT_TRUE(test::Succeeded(WriteWav(temp.File("rx.wav"), receiver)));

  for (const bool highPass : {false, true}) {
    SCOPED_TRACE(highPass ? "RxHighPass=1" : "RxHighPass=0");
    WriteConfig(std::string("SQLLINE=6\nCtcssHz=88.5\nRxHighPass=") + (highPass ? "1" : "0") + "\n");
    test::TestStation station(server->Port(), "QB2CD-L", "TEST");
    ChildProcess gateway(Args({"--rx-wav", temp.File("rx.wav"), "--rx-loop", "TEST"}), {}, temp.File("out.txt"));
    ASSERT_TRUE(gateway.Started());
    ASSERT_TRUE(Eventually([&] { return InRoom(); }, 60000)) << Read(log);
    // It talks while the tone is there, stops when it goes, and talks
    // again. The first turn may have begun with the tone under way; the
    // second is measured, as the station heard it (its voice, then the end
    // of the turn).
    auto turnsHeard = [&] {
      int turns = 0;
      bool talking = false;
      for (const std::string& talker : station.Talkers()) {
        if (talker == kCall) talking = true;
        if (talker.empty() && talking) {
          ++turns;
          talking = false;
        }
      }
      return turns;
    };
    ASSERT_TRUE(Eventually([&] { return turnsHeard() == 1; }, 30000)) << Read(log);
    const size_t from = station.Heard().size();
    ASSERT_TRUE(Eventually([&] { return turnsHeard() == 2; }, 30000)) << Read(log);
    const std::vector<SoundPayload> heard = station.Heard();
    EndsCleanly(gateway);

    int withTone = 0, alone = 0;
    std::vector<double> toneBelowVoice;
    for (size_t i = from; i < heard.size(); ++i) {
      const SoundPayload& payload = heard[i];
      SoundPacket packet(payload);
      packet.Decode();
      const double voice = LevelAt(packet.samples, kVoiceWithTone);
      const double other = LevelAt(packet.samples, kVoiceAlone);
      if (voice > -30 && voice > other) {
        ++withTone;
        toneBelowVoice.push_back(voice - LevelAt(packet.samples, kSquelchTone));
      } else if (other > -30) {
        ++alone;
      }
    }
    // Of 3 s with the tone (25 packets) all but the squelch's opening; of
    // the voice alone at most what the decoder's 250 ms and the squelch's
    // 500 ms close let through.
    EXPECT_GE(withTone, 15);
    EXPECT_LE(alone, 8) << withTone << " packets with the tone";
    ASSERT_FALSE(toneBelowVoice.empty());
    std::sort(toneBelowVoice.begin(), toneBelowVoice.end());
    const double median = toneBelowVoice[toneBelowVoice.size() / 2];
    std::printf("%s: %d packets with the tone, %d without; the tone %.1f dB under the voice\n",
                highPass ? "RxHighPass=1" : "RxHighPass=0", withTone, alone, median);
    if (highPass)
      EXPECT_GT(median, 30) << "the tone reaches the room";
    else
      EXPECT_LT(median, 10) << "the measure does not see the tone";
  }
}

// Loud room audio: the transmitter's audio peaks under TxLimit.
TEST_F(ConditioningProcessTest, LoudRoomAudioIsHeldUnderTheLimitAtTheTransmitter) {
  std::vector<int16_t> loud(960);
  for (size_t i = 0; i < loud.size(); ++i)
    loud[i] = static_cast<int16_t>(32767 * std::sin(2 * M_PI * 1000 * static_cast<double>(i) / kRate));
  SoundPacket packet(std::move(loud));
  packet.Encode();
  const SoundPayload payload = packet.payload;
  SoundPacket decoded(payload);
  decoded.Decode();
  const int limit = static_cast<int>(std::lround(DbfsToAmplitude(-3) * kFullScale));
  ASSERT_GT(Peak(decoded.samples), DbfsToAmplitude(-1) * kFullScale) << "the room's audio is loud enough to be limited";

  WriteConfig("TxLimit=-3\n");
  ChildProcess gateway(Args({"TEST"}), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(Eventually([&] { return InRoom(); }, 60000)) << Read(log);
  {
    test::TestStation station(server->Port(), "QB2CD-L", "TEST");
    ASSERT_TRUE(test::Succeeded(station.Talk(25, payload)));
    ASSERT_TRUE(test::Succeeded(station.EndTx()));
    ASSERT_TRUE(Eventually([&] { return Read(log).find("transmitter unkeyed") != std::string::npos; }, 30000))
        << Read(log);
  }
  EndsCleanly(gateway);

  MixInSound sent;
  ASSERT_TRUE(test::Succeeded(sent.LoadWav(tx)));
  const int peak = Peak(sent.samples);
  std::printf("transmitted peak %d (limit %d)\n", peak, limit);
  EXPECT_LE(peak, limit);
  EXPECT_GT(peak, DbfsToAmplitude(-4) * kFullScale) << "the limit, not far under it";
}

}  // namespace
}  // namespace olvek
