// The capture/playback engine over devices the test drives buffer by buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "audio/AudioEngine.h"
#include "Signals.h"
#include "support/ManualSoundDevice.h"

namespace olvek {
namespace {

using test::FakeHost;
using test::ManualSoundDevice;

std::vector<int16_t> Constant(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }

std::unique_ptr<MixInSound> Wave(size_t n, int16_t v) {
  auto w = std::make_unique<MixInSound>();
  w->samples = Constant(n, v);
  return w;
}

class SoundEngineTest : public ::testing::Test {
 protected:
  SoundEngineTest() : engine(capture, playback, dtmf, host, clock) {
    In().SetVoxLevel(5000);
    In().SetSilenceLevel(1000);
    DtmfGains gains{};
    gains.fill(3000);
    In().SetDtmfGains(gains);
  }
  SoundIn& In() { return engine.In(); }
  // Lets the input finish handing the card to the output.
  void FinishHandOver() {
    while (!capture.queue.empty() && !capture.closeRequested) capture.Complete();
    if (capture.closeRequested) capture.DeliverClose();
  }
  SoundOut& Out() { return engine.Out(); }
  const std::vector<int16_t>& LastWritten() { return playback.queue.back()->samples; }

  // Drains the input's queue into peaks and silence flags.
  std::vector<std::pair<bool, int32_t>> Sent() {
    std::vector<std::pair<bool, int32_t>> out;
    while (auto p = In().Packets().Take()) out.emplace_back(p->silent, p->peak);
    return out;
  }

  ManualSoundDevice capture, playback;
  DtmfDecoder dtmf;
  FakeHost host;
  ManualClock clock;
  AudioEngine engine;
};

TEST_F(SoundEngineTest, HandsTheCardOverBothWays) {
  engine.StartInput();
  ASSERT_FALSE(In().Closed());
  EXPECT_EQ(capture.queue.size(), 2u);
  EXPECT_EQ(host.unkeys, 1);

  // To output: the input stops, both buffers come back, then it closes and
  // the output opens with the transmitter keyed.
  engine.StartOutput();
  EXPECT_TRUE(In().HandOver());
  capture.Complete(Constant(1, 9000));
  EXPECT_FALSE(capture.closeRequested);
  EXPECT_TRUE(capture.queue.empty() || capture.queue.size() == 1u);
  capture.Complete(Constant(1, 9000));
  ASSERT_TRUE(capture.closeRequested);
  EXPECT_FALSE(playback.open);
  capture.DeliverClose();
  EXPECT_TRUE(In().Closed());
  EXPECT_FALSE(In().HandOver());
  EXPECT_TRUE(playback.open);
  EXPECT_EQ(playback.queue.size(), 3u);
  EXPECT_TRUE(host.keyed);

  // Asking for output again changes nothing; back to input: the output
  // plays its fillers out, closes, unkeys and restarts the input.
  engine.StartOutput();
  EXPECT_EQ(playback.opens, 1);
  engine.StartInput();
  EXPECT_TRUE(Out().HandOver());
  while (!playback.closeRequested) playback.Complete();
  EXPECT_EQ(Out().Queued(), 0);
  playback.DeliverClose();
  EXPECT_TRUE(Out().Closed());
  EXPECT_FALSE(host.keyed);
  EXPECT_FALSE(In().Closed());
  EXPECT_EQ(capture.opens, 2);
}

TEST_F(SoundEngineTest, CancellingAStopKeepsTheDeviceRunning) {
  engine.StartInput();
  engine.StartOutput();
  engine.StartInput();  // changed our mind before the buffers came back
  EXPECT_FALSE(In().Stopping());
  capture.Complete();
  EXPECT_EQ(capture.queue.size(), 2u);  // renewed again
  EXPECT_FALSE(capture.closeRequested);
}

TEST_F(SoundEngineTest, StopWithTwoBuffersOutstandingEmptiesTheQueue) {
  engine.StartInput();
  capture.Complete(Constant(1, 9000));  // sound: queued for the sender
  EXPECT_EQ(In().Packets().Count(), 1u);
  In().Stop();
  capture.Complete(Constant(1, 9000));
  EXPECT_FALSE(capture.closeRequested);
  capture.Complete(Constant(1, 9000));
  EXPECT_TRUE(capture.closeRequested);
  EXPECT_TRUE(capture.queue.empty());  // nothing was renewed while stopping
  capture.DeliverClose();
  EXPECT_TRUE(In().Packets().IsEmpty());
  EXPECT_TRUE(In().Closed());
  EXPECT_FALSE(playback.open);  // no hand-over was asked for
}

TEST_F(SoundEngineTest, TransmitGateHysteresis) {
  engine.StartInput();
  auto feed = [&](int16_t peak) { capture.Complete({peak, 0}); };
  EXPECT_EQ(In().Threshold(), 5000);
  feed(6000);
  EXPECT_EQ(In().Threshold(), 1000);  // voice present: the lower hold threshold
  feed(2000);
  for (int i = 1; i <= 10; ++i) {
    feed(500);
    EXPECT_EQ(In().Threshold(), 1000) << "silent packet " << i;
  }
  feed(500);
  EXPECT_EQ(In().Threshold(), 5000);  // the eleventh silent packet
  feed(2000);  // below the open threshold again
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);  // only the two packets with sound
  EXPECT_EQ(sent[0], std::make_pair(false, 6000));
  EXPECT_EQ(sent[1], std::make_pair(false, 2000));
  EXPECT_EQ(In().LastPeak(), 2000);

  // VOX level 0: every packet counts as sound.
  In().SetVoxLevel(0);
  for (int i = 0; i < 11; ++i) feed(0);
  feed(1);
  EXPECT_EQ(Sent().back().first, false);
}

TEST_F(SoundEngineTest, ModesAndForcedPackets) {
  engine.StartInput();
  host.talker = true;  // silent packets are wanted too

  // VOX off, no carrier: every packet is silent, sent as silence.
  In().SetVoxEnabled(false);
  capture.Complete(Constant(1, 9000));
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].first);

  // Squelch line with Mute: forced, never sent, even with the carrier open.
  host.squelchLine = true;
  In().SetVoxEnabled(true);
  In().SetCarrierOpen(true);
  capture.Complete(Constant(1, 9000));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(In().LastPeak(), 0);

  // Hold-off after played audio: forced, even with the carrier open, until
  // the settling time has passed.
  host.squelchLine = false;
  Out().LastAudio().Reset();
  In().SetHoldOffMs(500);
  clock.Advance(499);
  capture.Complete(Constant(1, 9000));
  EXPECT_TRUE(Sent().empty());
  clock.Advance(1);
  capture.Complete(Constant(1, 9000));
  EXPECT_EQ(Sent().size(), 1u);

  // Offline: nothing is queued.
  host.online = false;
  capture.Complete(Constant(1, 9000));
  EXPECT_TRUE(Sent().empty());
}

// VOX as a squelch source: what the level says, only while the level is
// what decides, and closed once the card stops capturing.
TEST_F(SoundEngineTest, VoxTellsWhatTheLevelSaysOnlyInVoxMode) {
  engine.StartInput();
  capture.Complete(Constant(1, 9000));
  capture.Complete(Constant(1, 0));
  capture.Complete(Constant(1, 9000));
  In().SetCarrierOpen(true);  // push-to-talk sends whatever the level
  capture.Complete(Constant(1, 9000));
  In().SetCarrierOpen(false);
  capture.Complete(Constant(1, 9000));
  host.squelchLine = true;  // a line tells of the squelch
  capture.Complete(Constant(1, 9000));
  host.squelchLine = false;
  capture.Complete(Constant(1, 9000));
  engine.StartOutput();
  FinishHandOver();
  EXPECT_EQ(host.vox, (std::vector<bool>{true, false, true, false, true, false, true, false}));
}

// Dropping what waits to play also stops the sound being mixed in now.
TEST_F(SoundEngineTest, DroppingTheQueueStopsTheSoundMixedInNow) {
  engine.StartInput();
  engine.StartOutput();
  FinishHandOver();
  Out().Waves().Add(Wave(960 * 20, 3000));
  Out().Packets().Add(SoundPacket::Zeroed(960));
  playback.Complete();
  ASSERT_NE(Out().CurrentWave(), nullptr);
  Out().DropQueued();
  EXPECT_EQ(Out().CurrentWave(), nullptr);
  EXPECT_TRUE(Out().Packets().IsEmpty());
  EXPECT_TRUE(Out().Waves().IsEmpty());
  // What the device held plays out; nothing of the wave comes after it.
  for (int i = 0; i < 3; ++i) playback.Complete();
  playback.Complete();
  EXPECT_EQ(*std::max_element(playback.played.back().begin(), playback.played.back().end()), 0);
}

std::vector<int16_t> DtmfFive(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(8000 * (std::sin(6.2831853 * 770 * i / 8000) + std::sin(6.2831853 * 1336 * i / 8000)));
  return s;
}

TEST_F(SoundEngineTest, AudioForAServerThatDoesNotReadIsBoundedDroppingTheOldest) {
  engine.StartInput();
  In().SetCarrierOpen(true);
  for (int i = 1; i <= 100; ++i) capture.Complete(Constant(1, static_cast<int16_t>(100 * i)));
  EXPECT_EQ(In().Packets().Count(), kMaxOutgoingPackets);
  EXPECT_EQ(In().Packets().Take()->peak, 100 * (100 - static_cast<int>(kMaxOutgoingPackets) + 1));
  EXPECT_EQ(host.logged, std::vector<std::string>{"the server takes no audio: the oldest is dropped"});
  // Once the sender catches up and falls behind again, it is said again.
  In().Packets().DeleteAll();
  capture.Complete(Constant(1, 500));
  for (size_t i = 0; i <= kMaxOutgoingPackets; ++i) capture.Complete(Constant(1, 500));
  EXPECT_EQ(host.logged.size(), 2u);
}

TEST_F(SoundEngineTest, DtmfPacketIsSilentInVoxModeButSentWithCarrierOpen) {
  std::vector<char> digits;
  dtmf.SetDigitHandler([&](char d) { digits.push_back(d); });
  engine.StartInput();
  const auto tone = DtmfFive(960);

  host.talker = true;
  capture.Complete(tone);
  auto first = In().Packets().Take();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->silent);
  EXPECT_EQ(first->samples, Constant(960, 0));  // zeroed in VOX mode
  EXPECT_EQ(digits, std::vector<char>{'5'});

  host.talker = false;
  capture.Complete(tone);
  EXPECT_TRUE(In().Packets().IsEmpty());  // silent, so not wanted

  In().SetCarrierOpen(true);
  capture.Complete(tone);
  auto open = In().Packets().Take();
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->silent);
  EXPECT_EQ(digits.size(), 1u);  // a held digit is reported once
}

TEST_F(SoundEngineTest, CaptureAtHigherRates) {
  for (int rate : {11025, 22050}) {
    ManualSoundDevice dev, out;
    dev.rates = {rate};
    DtmfDecoder decoder;
    FakeHost h;
    AudioEngine e(dev, out, decoder, h);
    e.StartInput();
    ASSERT_FALSE(e.In().Closed()) << rate;
    EXPECT_EQ(dev.queried, (rate == 11025 ? std::vector<int>{8000, 11025} : std::vector<int>{8000, 11025, 22050}));
    EXPECT_EQ(dev.queue.front()->samples.size(), static_cast<size_t>(rate * 960 / 8000));
    std::vector<int16_t> ramp(static_cast<size_t>(rate * 960 / 8000));
    std::iota(ramp.begin(), ramp.end(), int16_t{2000});
    dev.Complete(ramp);
    auto packet = e.In().Packets().Take();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->Count(), 960);
  }
}

// Each way a start can fail tells the operator once, however often the
// card is then retried, and leaves it closed and away.
TEST(SoundEngineReportTest, EachStartFailureTellsTheOperatorOnce) {
  struct Case {
    const char* name;
    std::function<void(ManualSoundDevice&, FakeHost&)> setup;
    std::vector<std::string> errors;
  };
  const std::string noMode =
      "Sound Output Device is in use or, does not support 8kHz, 11.025kHz or 22.05kHz 16bit mono sound mode";
  const Case cases[] = {
      {"absent", [](ManualSoundDevice& d, FakeHost&) { d.present = false; }, {"No Sound Device"}},
      {"no rate", [](ManualSoundDevice& d, FakeHost&) { d.rates = {}; }, {noMode}},
      {"no rate, quiet",
       [](ManualSoundDevice& d, FakeHost& h) {
         d.rates = {};
         h.quiet = true;
       },
       {}},
      {"start refused", [](ManualSoundDevice& d, FakeHost&) { d.failStart = true; }, {"Cannot Start Wave In !"}},
  };
  for (const auto& c : cases) {
    ManualSoundDevice capture, playback;
    FakeHost host;
    DtmfDecoder dtmf;
    ManualClock clock;
    AudioEngine engine(capture, playback, dtmf, host, clock);
    c.setup(capture, host);
    engine.StartInput();
    engine.StartInput();
    engine.Retry();
    engine.Retry();
    EXPECT_EQ(host.errors, c.errors) << c.name;
    EXPECT_TRUE(engine.Away()) << c.name;
    EXPECT_TRUE(engine.In().Closed()) << c.name;
    EXPECT_FALSE(capture.open) << c.name;
    EXPECT_EQ(host.health.size(), 1u) << c.name;
  }
}

TEST_F(SoundEngineTest, AnOutputThatWillNotStartSaysWhyOnlyWhenItCan) {
  playback.capabilities = false;
  EXPECT_FALSE(Out().Start());
  EXPECT_EQ(host.errors, std::vector<std::string>{"Sound output Cannot determine card capabilities !"});
  playback.capabilities = true;
  playback.rates = {};
  host.errors.clear();
  EXPECT_FALSE(Out().Start());
  EXPECT_TRUE(host.errors.empty());  // no message when no rate opens
  EXPECT_FALSE(engine.Away());  // the input decides whether the card is away
}

// Plays buffers until the output closes, at most `limit`; how many it took.
int PlayUntilClosed(ManualSoundDevice& playback, int limit) {
  for (int i = 1; i <= limit; ++i) {
    playback.Complete();
    if (playback.closeRequested) {
      playback.DeliverClose();
      return i;
    }
  }
  return -1;
}

TEST_F(SoundEngineTest, FillersFadeTheLampAndReturnToInputWithoutEndingAnything) {
  engine.StartOutput();  // both closed: the output opens and keys at once
  ASSERT_TRUE(host.keyed);
  Out().LastAudio().Stop();  // a restart would clear this
  for (int i = 1; i <= 128; ++i) {
    playback.Complete();
    EXPECT_EQ(Out().FillerRun(), i);
    if (i == 1) {
      EXPECT_EQ(host.lamp, (std::vector<int>{255, 1, 1}));
    }
  }
  EXPECT_EQ(host.lamp, (std::vector<int>{128, 128, 128}));
  EXPECT_FALSE(Out().ReturnToInput());
  EXPECT_TRUE(Out().LastAudio().IsStopped());  // silence never restarts it
  EXPECT_EQ(LastWritten(), Constant(960, 0));
  EXPECT_EQ(Out().Queued(), 3);

  // More than 128 fillers while keyed: the output goes back to receiving,
  // said once, and closes once the device has played what it holds.
  playback.Complete();
  EXPECT_TRUE(Out().ReturnToInput());
  EXPECT_EQ(host.logged, std::vector<std::string>{"no room audio for 15 s while keyed: back to receiving"});
  EXPECT_GT(PlayUntilClosed(playback, 4), 0);
  EXPECT_FALSE(host.keyed);
  EXPECT_FALSE(In().Closed());
  EXPECT_EQ(host.logged.size(), 1u);
}

TEST_F(SoundEngineTest, RoomSilenceCountsAsFillersAndVoiceEndsTheRun) {
  ASSERT_TRUE(Out().Start());
  host.keyed = true;
  auto silence = [] {
    auto packet = std::make_unique<SoundPacket>();
    packet->silent = true;
    return packet;
  };
  for (int i = 0; i < 100; ++i) {
    Out().Packets().Add(silence());
    playback.Complete();
  }
  EXPECT_EQ(Out().FillerRun(), 100);
  SoundPacket voice(Constant(960, 3000));
  voice.Encode();
  Out().Packets().Add(std::make_unique<SoundPacket>(voice.payload));
  playback.Complete();
  EXPECT_EQ(Out().FillerRun(), 0);
  // A room that sends only silence for longer than the limit releases the
  // transmitter just as a starved output does.
  for (int i = 0; i < 129; ++i) {
    Out().Packets().Add(silence());
    playback.Complete();
  }
  EXPECT_TRUE(Out().ReturnToInput());
  EXPECT_GT(PlayUntilClosed(playback, 8), 0);
  EXPECT_FALSE(host.keyed);
}

TEST_F(SoundEngineTest, AfterItsOwnTransmissionTheOutputWaitsForAnAnswerOnlyBriefly) {
  // Nothing comes: back to receiving once 1.5 s of buffers have played.
  engine.StartOutput();
  Out().AwaitAnswer(1500);
  const int played = PlayUntilClosed(playback, 40);
  EXPECT_GE(played, 12);  // 12 x 120 ms
  EXPECT_LE(played, 15);  // and the device's three buffers
  EXPECT_FALSE(host.keyed);
  EXPECT_FALSE(In().Closed());
  EXPECT_EQ(host.logged, std::vector<std::string>{"nothing to play after the transmission: back to receiving"});

  // An answer within the wait (a courtesy marker) plays, and the output
  // stays with whatever follows, as it would for any room audio.
  engine.StartOutput();
  FinishHandOver();
  Out().AwaitAnswer(1500);
  for (int i = 0; i < 5; ++i) playback.Complete();
  Out().Packets().Add(std::make_unique<SoundPacket>(Wave(2000, 400)));
  for (int i = 0; i < 20; ++i) playback.Complete();
  EXPECT_FALSE(Out().ReturnToInput());
  EXPECT_FALSE(playback.closeRequested);
  EXPECT_EQ(host.logged.size(), 1u);
}

TEST_F(SoundEngineTest, AnOutputThatCannotOpenGivesTheCardBackToTheInput) {
  playback.failOpen = true;
  // Handed over from the input: capture starts again at once.
  engine.StartInput();
  Out().Packets().Add(std::make_unique<SoundPacket>(Wave(800, 100)));
  engine.StartOutput();
  FinishHandOver();
  EXPECT_TRUE(Out().Closed());
  EXPECT_FALSE(In().Closed());
  EXPECT_EQ(capture.opens, 2);
  EXPECT_FALSE(host.keyed);
  EXPECT_TRUE(Out().Packets().IsEmpty());  // nothing waits to key it later

  // Straight from both closed: the same.
  In().Stop();
  while (!capture.closeRequested) capture.Complete();
  capture.DeliverClose();
  ASSERT_TRUE(In().Closed());
  engine.StartOutput();
  EXPECT_FALSE(In().Closed());
  EXPECT_FALSE(host.keyed);
}

TEST_F(SoundEngineTest, WaveOfOneAndAHalfSecondsEndsInsideTheThirteenthPacket) {
  ASSERT_TRUE(Out().Start());
  Out().Packets().Add(std::make_unique<SoundPacket>(Wave(12000, 1000)));
  playback.Complete();
  EXPECT_EQ(LastWritten(), Constant(960, 0));  // the marker hands the wave on; it starts next buffer
  for (int packet = 1; packet <= 12; ++packet) {
    playback.Complete();
    EXPECT_EQ(LastWritten(), Constant(960, 1000)) << packet;
  }
  playback.Complete();
  auto expected = Constant(960, 0);
  std::fill(expected.begin(), expected.begin() + 480, int16_t{1000});
  EXPECT_EQ(LastWritten(), expected);
  EXPECT_EQ(Out().CurrentWave(), nullptr);
  playback.Complete();
  EXPECT_EQ(LastWritten(), Constant(960, 0));
}

TEST_F(SoundEngineTest, TwoMarkersPlayOneAfterTheOther) {
  ASSERT_TRUE(Out().Start());
  Out().Packets().Add(std::make_unique<SoundPacket>(Wave(500, 100)));
  Out().Packets().Add(std::make_unique<SoundPacket>(Wave(500, 200)));
  playback.Complete();
  EXPECT_EQ(Out().Waves().Count(), 2u);
  auto firstHalf = [&](int16_t v) {
    auto e = Constant(960, 0);
    std::fill(e.begin(), e.begin() + 500, v);
    return e;
  };
  playback.Complete();
  EXPECT_EQ(LastWritten(), firstHalf(100));
  playback.Complete();
  EXPECT_EQ(LastWritten(), firstHalf(200));
}

TEST_F(SoundEngineTest, MixingClampsAndTheKeyingToneCycles) {
  std::vector<int16_t> target = {30000, -30000, 100, 5};
  MixInSound loud;
  loud.samples = {10000, -10000, 5};
  EXPECT_EQ(MixInto(target, loud, false), 3u);
  EXPECT_EQ(target, (std::vector<int16_t>{32767, -32767, 105, 5}));

  // While keyed with a keying tone, the 200 ms tone repeats without a gap
  // over fillers, which stay fillers.
  host.tone.MakeTone(1750, 200, 3000, 0, 0);
  engine.StartOutput();
  Out().LastAudio().Stop();
  std::vector<int16_t> written;
  for (int i = 0; i < 5; ++i) {
    playback.Complete();
    written.insert(written.end(), LastWritten().begin(), LastWritten().end());
  }
  for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i], host.tone.samples[i % 1600]) << i;
  EXPECT_EQ(Out().FillerRun(), 5);
  EXPECT_GT(Out().LastPeak(), 2900);
  EXPECT_FALSE(Out().LastAudio().IsStopped());  // the tone counts as audio
}

TEST_F(SoundEngineTest, ReceiveConditioningFiltersBeforeTheSilenceCheckAndTheTapHearsTheAudioAsCaptured) {
  // A strong 100 Hz tone alone: sound to VOX as it comes, nothing once the
  // high-pass is on; the tap still hears it as it came, packet by packet,
  // and is told when capture ends.
  RxConditioningSettings settings;
  settings.highPass = true;
  In().SetConditioning(settings);
  std::vector<int16_t> heard;
  int ended = 0;
  AudioTap::Listening listening = In().Tap().Listen(
      {[&](std::span<const int16_t> samples) { heard.insert(heard.end(), samples.begin(), samples.end()); },
       [&] { ++ended; }});
  engine.StartInput();
  const auto tone = test::ToInt(test::Sine(100, -10, 0.12));  // one packet: whole cycles
  for (int i = 0; i < 10; ++i) capture.Complete(tone);
  EXPECT_TRUE(Sent().empty());
  EXPECT_LT(In().LastPeak(), 200);
  ASSERT_EQ(heard.size(), 10 * tone.size());
  EXPECT_TRUE(std::equal(tone.begin(), tone.end(), heard.end() - static_cast<std::ptrdiff_t>(tone.size())));

  In().SetConditioning({});
  for (int i = 0; i < 2; ++i) capture.Complete(tone);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back(), std::make_pair(false, int32_t{10362}));  // -10 dBFS, untouched

  EXPECT_EQ(ended, 0);
  In().Abandon();
  EXPECT_EQ(ended, 1);
  listening.End();
  engine.StartInput();
  capture.Complete(tone);
  EXPECT_EQ(heard.size(), 12 * tone.size());  // no longer listening
}

TEST_F(SoundEngineTest, TransmitToneRunsUnderEveryBufferFromTheFirstOnAndStaysOutOfTheIdleTiming) {
  TxConditioningSettings settings;
  settings.toneHz = 100;
  Out().SetConditioning(settings);
  engine.StartOutput();
  ASSERT_TRUE(host.keyed);
  Out().LastAudio().Stop();
  std::vector<float> written;
  for (int i = 0; i < 10; ++i) {  // the three first buffers, then fillers
    const auto played = test::FromInt(playback.queue.front()->samples);
    written.insert(written.end(), played.begin(), played.end());
    playback.Complete();
  }
  EXPECT_NEAR(test::LevelDbfs(written), -20, 0.1);
  EXPECT_NEAR(written[80], DbfsToAmplitude(-20) * std::sin(2 * M_PI * 100 * 80 / 8000), 1e-4);
  EXPECT_EQ(Out().FillerRun(), 10);
  EXPECT_TRUE(Out().LastAudio().IsStopped());  // the tone is no room audio
}

TEST_F(SoundEngineTest, ReturnsToInputOnlyAfterTheLastWaveAndAFiller) {
  engine.StartInput();
  engine.StartOutput();
  capture.Complete();
  capture.Complete();
  capture.DeliverClose();
  ASSERT_TRUE(playback.open);
  for (int i = 0; i < 3; ++i) Out().Waves().Add(Wave(1000, 300));
  Out().SetReturnToInput(true);
  int buffers = 0;
  while (!playback.closeRequested) {
    ASSERT_FALSE(Out().Waves().IsEmpty() && Out().CurrentWave() == nullptr && buffers > 8) << "played too long";
    playback.Complete();
    ++buffers;
  }
  EXPECT_TRUE(Out().Waves().IsEmpty());
  EXPECT_EQ(Out().CurrentWave(), nullptr);
  // 3000 wave samples need four buffers to play; fillers then drain the device.
  const auto total = std::accumulate(playback.played.begin(), playback.played.end(), 0L,
                                     [](long sum, const auto& b) { return sum + std::count(b.begin(), b.end(), 300); });
  EXPECT_EQ(total, 3000);
  playback.DeliverClose();
  EXPECT_FALSE(Out().ReturnToInput());
  EXPECT_FALSE(host.keyed);
  EXPECT_FALSE(In().Closed());  // listening again
}

TEST_F(SoundEngineTest, WavesKeepTheirLengthAtOtherDeviceRates) {
  playback.rates = {11025};
  ASSERT_TRUE(Out().Start());
  EXPECT_EQ(Out().BufferSamples(), 1323);
  Out().Waves().Add(Wave(8000, 700));  // one second
  long mixed = 0;
  for (int i = 0; i < 12; ++i) {
    playback.Complete();
    mixed += std::count(LastWritten().begin(), LastWritten().end(), 700);
  }
  EXPECT_NEAR(mixed, 11025, 2);

  // Voice from the room is converted to the device rate as well.
  SoundPacket voice(std::vector<int16_t>(960, 4000));
  voice.Encode();
  Out().Packets().Add(std::make_unique<SoundPacket>(voice.payload));
  playback.Complete();
  EXPECT_EQ(LastWritten().size(), 1323u);
}

TEST_F(SoundEngineTest, ClosingFreesWhatIsLeft) {
  ASSERT_TRUE(Out().Start());
  Out().Waves().Add(Wave(100000, 1));
  playback.Complete();
  ASSERT_NE(Out().CurrentWave(), nullptr);
  Out().Packets().Add(std::make_unique<SoundPacket>());
  Out().OnClose();
  EXPECT_EQ(Out().CurrentWave(), nullptr);
  EXPECT_TRUE(Out().Packets().IsEmpty());
  EXPECT_TRUE(Out().Waves().IsEmpty());
  EXPECT_EQ(host.unkeys, 1);
}

// A card that goes away while it plays: the transmitter is released at
// once, nothing queued stays to key it later, and the reopening (one
// attempt per call here) brings capture back, not the output.
TEST_F(SoundEngineTest, ALostCardUnkeysAndComesBackCapturing) {
  engine.StartInput();
  engine.StartOutput();
  FinishHandOver();
  ASSERT_TRUE(host.keyed);
  for (int i = 0; i < 5; ++i) Out().Packets().Add(std::make_unique<SoundPacket>(Constant(960, 5000)));
  Out().Waves().Add(Wave(8000, 3000));

  playback.Lose("No such device");
  EXPECT_FALSE(host.keyed);
  EXPECT_TRUE(engine.Away());
  EXPECT_TRUE(In().Closed());
  EXPECT_TRUE(Out().Closed());
  EXPECT_EQ(Out().Packets().Count(), 0u);
  EXPECT_EQ(Out().Waves().Count(), 0u);
  EXPECT_EQ(host.health, std::vector<std::string>{"lost hw:9: No such device"});

  // While away the controller's wishes open nothing and key nothing.
  engine.StartOutput();
  engine.StartInput();
  EXPECT_FALSE(playback.open);
  EXPECT_FALSE(capture.open);
  EXPECT_FALSE(engine.OutputContinues());

  // Many failed attempts: one log line, and no message for the operator.
  capture.failOpen = true;
  const size_t linesBefore = host.logged.size();
  for (int i = 0; i < 10; ++i) engine.Retry();
  EXPECT_TRUE(engine.Away());
  ASSERT_EQ(host.logged.size(), linesBefore + 1);
  EXPECT_NE(host.logged.back().find("reopening failed"), std::string::npos) << host.logged.back();
  EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);

  capture.failOpen = false;
  engine.Retry();
  EXPECT_FALSE(engine.Away());
  EXPECT_EQ(host.health.back(), "back");
  EXPECT_FALSE(In().Closed());
  EXPECT_FALSE(playback.open);
  EXPECT_FALSE(host.keyed);
  // Capture works again: a loud packet goes to the room.
  In().SetCarrierOpen(true);
  capture.Complete(Constant(1, 9000));
  EXPECT_EQ(In().Packets().Count(), 1u);
  // And the next room audio keys as before.
  engine.StartOutput();
  FinishHandOver();
  EXPECT_TRUE(playback.open);
  EXPECT_TRUE(host.keyed);
  // Retry is a no-op once back.
  engine.Retry();
  EXPECT_EQ(host.health.size(), 2u);
}

// Lost while capturing: what was captured and not yet sent does not go out.
TEST_F(SoundEngineTest, ALostCaptureSendsNothingMore) {
  engine.StartInput();
  In().SetCarrierOpen(true);
  capture.Complete(Constant(1, 9000));
  ASSERT_EQ(In().Packets().Count(), 1u);
  capture.Lose("Input/output error");
  EXPECT_EQ(In().Packets().Count(), 0u);
  EXPECT_TRUE(In().Closed());
  EXPECT_EQ(host.health, std::vector<std::string>{"lost hw:9: Input/output error"});
  // A second loss notice of the same absence is not a second loss.
  In().OnDeviceLost("again");
  EXPECT_EQ(host.health.size(), 1u);
}

// A card that worked and then will not open again has gone away: the loss
// line says so, with no message box for an unattended gateway.
TEST_F(SoundEngineTest, ACardThatWorkedAndWillNotOpenAgainIsLostWithoutAMessage) {
  engine.StartInput();
  ASSERT_FALSE(In().Closed());
  capture.failOpen = true;
  playback.failOpen = true;
  engine.StartOutput();
  FinishHandOver();
  EXPECT_TRUE(engine.Away());
  EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);
  ASSERT_EQ(host.health.size(), 1u);
  EXPECT_EQ(host.health[0].rfind("lost hw:9: ", 0), 0u) << host.health[0];
}

// A card that will not open at start: the operator hears of it once, and
// the engine reopens it every 2 s on the clock until it works.
TEST_F(SoundEngineTest, AnOpenThatFailsAtStartIsRetriedEveryTwoSeconds) {
  capture.failOpen = true;
  engine.StartInput();
  EXPECT_TRUE(engine.Away());
  EXPECT_EQ(host.errors.size(), 1u);
  ASSERT_EQ(host.health.size(), 1u);
  EXPECT_EQ(host.health[0].rfind("lost hw:9: ", 0), 0u) << host.health[0];

  const size_t queries = capture.queried.size();
  clock.Advance(AudioEngine::kRetryIntervalMs - 1);
  engine.RetryIfDue();
  EXPECT_EQ(capture.queried.size(), queries);  // not yet due
  clock.Advance(1);
  engine.RetryIfDue();
  EXPECT_GT(capture.queried.size(), queries);
  for (int i = 0; i < 5; ++i) {
    clock.Advance(AudioEngine::kRetryIntervalMs);
    engine.RetryIfDue();
  }
  EXPECT_EQ(host.errors.size(), 1u);
  EXPECT_TRUE(engine.Away());

  capture.failOpen = false;
  clock.Advance(AudioEngine::kRetryIntervalMs);
  engine.RetryIfDue();
  EXPECT_FALSE(engine.Away());
  EXPECT_EQ(host.health.back(), "back");
  EXPECT_EQ(capture.queue.size(), 2u);
}

}  // namespace
}  // namespace olvek
