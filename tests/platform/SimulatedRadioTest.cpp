// The simulated radio through both directions of the engine, on a clock
// the test moves, and its real-time pacing.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "audio/AudioEngine.h"
#include "audio/WavWriter.h"
#include "core/Trace.h"
#include "platform/GrowingWavWriter.h"
#include "platform/SimulatedRadio.h"
#include "support/EventLoop.h"
#include "support/ManualPacing.h"
#include "support/ManualSoundDevice.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

using test::RunUntil;

class SimulatedRadioTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return temp.File(name); }
  // Moves the clock on a buffer at a time until `done` holds (at most 30 s).
  bool PlayUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i) pacing.Advance(120);
    return done();
  }

  test::TempDir temp{"olvek-sim"};
  std::vector<std::string> log;
  LogSink sink = [this](const std::string& line) { log.push_back(line); };
  ManualClock clock;
  test::ManualPacing pacing{clock};
};

TEST_F(SimulatedRadioTest, GrowingWavIsReadableWhileWritten) {
  GrowingWavWriter writer;
  ASSERT_TRUE(writer.Open(Path("grow.wav")));
  MixInSound read;
  EXPECT_FALSE(read.LoadWav(Path("grow.wav")));  // no samples yet
  ASSERT_TRUE(writer.Append({1, 2, 3}));
  ASSERT_TRUE(read.LoadWav(Path("grow.wav")));
  EXPECT_EQ(read.samples, (std::vector<int16_t>{1, 2, 3}));
  ASSERT_TRUE(writer.Append({-4}));
  ASSERT_TRUE(read.LoadWav(Path("grow.wav")));
  EXPECT_EQ(read.samples, (std::vector<int16_t>{1, 2, 3, -4}));
  EXPECT_FALSE(writer.Open(Path("no/such/dir.wav")));
}

TEST_F(SimulatedRadioTest, RunsBothDirectionsAtThePaceOfItsClock) {
  // The receiver hears one second of a 1 kHz tone, then silence.
  MixInSound tone;
  tone.MakeTone(1000, 1000, 8000, 0, 0);
  ASSERT_TRUE(WriteWav(Path("rx.wav"), tone.samples));

  SimulatedCapture capture(Path("rx.wav"), false, sink, pacing);
  SimulatedPlayback playback(Path("tx.wav"), sink, pacing);
  ASSERT_TRUE(capture.Load());
  ASSERT_TRUE(playback.OpenRecording());
  EXPECT_EQ(capture.QueryFormat(11025), FormatAnswer::NotSupported);

  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host, clock);
  engine.In().SetVoxLevel(2000);
  engine.StartInput();
  ASSERT_FALSE(engine.In().Closed());

  std::vector<std::unique_ptr<SoundPacket>> sent;
  auto take = [&] {
    while (auto p = engine.In().Packets().Take()) sent.push_back(std::move(p));
    return sent.size();
  };
  // A buffer is captured in 120 ms of the clock, not sooner.
  pacing.Advance(119);
  EXPECT_EQ(take(), 0u);
  pacing.Advance(1);
  ASSERT_EQ(take(), 1u);
  EXPECT_TRUE(std::equal(sent[0]->samples.begin(), sent[0]->samples.end(), tone.samples.begin()));
  // Only packets with sound are wanted: the tone's eight and a bit.
  pacing.Advance(1800);
  EXPECT_EQ(take(), 9u);

  // The room answers: half a second of announcement, then back to input.
  engine.StartOutput();
  ASSERT_TRUE(PlayUntil([&] { return !engine.Out().Closed(); }));
  EXPECT_TRUE(host.keyed);
  auto wave = std::make_unique<MixInSound>();
  wave->samples.assign(4000, 777);
  engine.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(wave)));
  engine.Out().SetReturnToInput(true);
  ASSERT_TRUE(PlayUntil([&] { return engine.Out().Closed() && !engine.In().Closed(); }));
  EXPECT_FALSE(host.keyed);

  MixInSound recorded;
  ASSERT_TRUE(recorded.LoadWav(Path("tx.wav")));
  EXPECT_EQ(std::count(recorded.samples.begin(), recorded.samples.end(), int16_t{777}), 4000);
  EXPECT_EQ(recorded.samples.size() % 960, 0u);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "simulated radio: transmitter keyed");
  // Keyed for as long as what it recorded takes to play.
  EXPECT_EQ(log[3], StrFormat("simulated radio: transmitter unkeyed after %.1f s",
                              static_cast<double>(recorded.samples.size()) / 8000));
}

// The program's pacing, on Qt timers and the steady clock, is never ahead
// of real time.
TEST_F(SimulatedRadioTest, RealTimePacingKeepsToTheWallClock) {
  SimulatedCapture capture("", false, sink);
  SimulatedPlayback playback("", sink);
  DtmfDecoder dtmf;
  test::FakeHost host;
  host.talker = true;  // silence is wanted too: every buffer becomes a packet
  AudioEngine engine(capture, playback, dtmf, host);
  QElapsedTimer wall;
  wall.start();
  engine.StartInput();
  size_t packets = 0;
  ASSERT_TRUE(RunUntil([&] {
    while (engine.In().Packets().Take()) ++packets;
    return packets >= 5;
  }));
  EXPECT_GE(wall.elapsed(), 4 * 120);
}

TEST_F(SimulatedRadioTest, MissingFileIsSaid) {
  SimulatedCapture capture(Path("missing.wav"), true, sink);
  EXPECT_FALSE(capture.Load());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("cannot load"), std::string::npos);
}

}  // namespace
}  // namespace olvek
