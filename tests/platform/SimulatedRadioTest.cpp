// The simulated radio in real time, through both directions of the engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <filesystem>

#include "audio/AudioEngine.h"
#include "audio/WavWriter.h"
#include "platform/GrowingWavWriter.h"
#include "platform/SimulatedRadio.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/ManualSoundDevice.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;
using test::RunUntil;

class SimulatedRadioTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return temp.File(name); }

  test::TempDir temp{"olvek-sim"};
  std::vector<std::string> log;
  LogSink sink = [this](const std::string& line) { log.push_back(line); };
};

TEST_F(SimulatedRadioTest, GrowingWavIsReadableWhileWritten) {
  GrowingWavWriter writer;
  ASSERT_TRUE(writer.Open(Path("grow.wav")));
  MixInSound read;
  EXPECT_FALSE(read.LoadWav(Path("grow.wav")));  // no samples yet
  writer.Append({1, 2, 3});
  ASSERT_TRUE(read.LoadWav(Path("grow.wav")));
  EXPECT_EQ(read.m_Samples, (std::vector<int16_t>{1, 2, 3}));
  writer.Append({-4});
  ASSERT_TRUE(read.LoadWav(Path("grow.wav")));
  EXPECT_EQ(read.m_Samples, (std::vector<int16_t>{1, 2, 3, -4}));
  EXPECT_FALSE(writer.Open(Path("no/such/dir.wav")));
}

TEST_F(SimulatedRadioTest, RunsBothDirectionsInRealTime) {
  // The receiver hears one second of a 1 kHz tone, then silence.
  MixInSound tone;
  tone.MakeTone(1000, 1000, 8000, 0, 0);
  ASSERT_TRUE(WriteWav(Path("rx.wav"), tone.m_Samples));

  SimulatedCapture capture(Path("rx.wav"), false, sink);
  SimulatedPlayback playback(Path("tx.wav"), sink);
  ASSERT_TRUE(capture.Load());
  ASSERT_TRUE(playback.OpenRecording());
  EXPECT_EQ(capture.QueryFormat(11025), FormatAnswer::NotSupported);

  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host);
  engine.In().SetVoxLevel(2000);
  engine.StartInput();
  ASSERT_FALSE(engine.In().Closed());

  // Only packets with sound are wanted: the tone's eight and a bit.
  QElapsedTimer clock;
  clock.start();
  std::vector<std::unique_ptr<SoundPacket>> sent;
  ASSERT_TRUE(RunUntil([&] {
    while (auto p = engine.In().Packets().Take()) sent.push_back(std::move(p));
    return clock.elapsed() > 1800;
  }));
  ASSERT_GE(sent.size(), 8u);
  EXPECT_LE(sent.size(), 9u);
  // Real time: no more packets than 120 ms steps have passed (plus the two
  // buffers the device holds).
  EXPECT_LE(static_cast<int64_t>(sent.size()), clock.elapsed() / 120 + 2);
  EXPECT_TRUE(std::equal(sent[0]->m_Samples.begin(), sent[0]->m_Samples.end(), tone.m_Samples.begin()));

  // The room answers: half a second of announcement, then back to input.
  engine.StartOutput();
  ASSERT_TRUE(RunUntil([&] { return !engine.Out().Closed(); }));
  auto wave = std::make_unique<MixInSound>();
  wave->m_Samples.assign(4000, 777);
  engine.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(wave)));
  engine.Out().SetReturnToInput(true);
  ASSERT_TRUE(RunUntil([&] { return engine.Out().Closed() && !engine.In().Closed(); }));
  EXPECT_FALSE(host.keyed);

  MixInSound recorded;
  ASSERT_TRUE(recorded.LoadWav(Path("tx.wav")));
  EXPECT_EQ(std::count(recorded.m_Samples.begin(), recorded.m_Samples.end(), int16_t{777}), 4000);
  EXPECT_EQ(recorded.m_Samples.size() % 960, 0u);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[2], "simulated radio: transmitter keyed");
  EXPECT_EQ(log[3].rfind("simulated radio: transmitter unkeyed after ", 0), 0u);
}

TEST_F(SimulatedRadioTest, MissingFileIsSaid) {
  SimulatedCapture capture(Path("missing.wav"), true, sink);
  EXPECT_FALSE(capture.Load());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("cannot load"), std::string::npos);
}

}  // namespace
}  // namespace olvek
