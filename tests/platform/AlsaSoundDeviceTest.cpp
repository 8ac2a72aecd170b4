// The ALSA backend for real, on alsa-lib's own userspace PCMs: a file PCM
// over a null slave feeds capture from a file and records playback.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "audio/AudioEngine.h"
#include "platform/AlsaSoundDevice.h"
#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/TempDir.h"
#include "support/ManualSoundDevice.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;
using test::RunUntil;

std::string FilePcm(const std::string& out, const std::string& in) {
  std::string text = "pcm.olvektest { type file slave { pcm { type null } } format \"raw\" file \"" + out + "\"";
  if (!in.empty()) text += " infile \"" + in + "\"";
  return text + " }";
}

std::vector<int16_t> ReadRaw(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), {});
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

TEST(AlsaPcmNameTest, FollowsTheSoundCardSetting) {
  struct Case {
    int setting;
    const char* device;
    const char* name;
  };
  for (const auto& c : {Case{1, "", "default"}, Case{2, "", "default"}, Case{3, "", "plughw:0,0"},
                        Case{6, "", "plughw:3,0"}, Case{7, "", ""}, Case{0, "", ""},
                        Case{7, "plughw:CARD=Device,DEV=0", "plughw:CARD=Device,DEV=0"}})
    EXPECT_EQ(AlsaPcmNameForSetting(c.setting, c.device), c.name) << c.setting;
}

TEST(PendingPlaybackTest, ABufferIsDoneWhenItsLastFrameHasBeenHeard) {
  PendingPlayback pending;
  for (int i = 0; i < 3; ++i) {
    auto buffer = std::make_unique<SoundBuffer>();
    buffer->samples.assign(960, static_cast<int16_t>(i));
    pending.Written(std::move(buffer), 960);
  }
  // Accepted into the ring is not heard: all 2880 frames still to play.
  EXPECT_TRUE(pending.Played(2880).empty());
  EXPECT_EQ(pending.FramesToNext(2880), 960u);
  EXPECT_TRUE(pending.Played(1921).empty());  // one frame of the first still to come
  EXPECT_EQ(pending.FramesToNext(1921), 1u);
  auto first = pending.Played(1920);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->samples[0], 0);
  // A delay above what was written (a device that reports late) plays nothing.
  EXPECT_TRUE(pending.Played(100000).empty());
  // An empty ring (or a delay that cannot be read, taken as 0): all played, in order.
  auto rest = pending.Played(0);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[1]->samples[0], 2);
  EXPECT_TRUE(pending.Empty());
  EXPECT_EQ(pending.FramesToNext(0), 0u);
}

// A device that shows no progress (a sound server's stream that ran dry)
// still gives its buffers back, each once it is well overdue, so that the
// output can go on and end.
TEST(PendingPlaybackTest, ABufferTheDeviceNeverPlaysIsTakenAsHeardOnceOverdue) {
  using namespace std::chrono;
  PendingPlayback pending;
  for (int i = 0; i < 2; ++i) {
    auto buffer = std::make_unique<SoundBuffer>();
    buffer->samples.assign(800, static_cast<int16_t>(i));
    pending.Written(std::move(buffer), 800);
  }
  const steady_clock::time_point start{};
  const int64_t stuck = 1600;  // the delay the device keeps reporting
  // 800 frames at 8000 Hz: 100 ms to play, plus the slack.
  const auto due = milliseconds(100 + PendingPlayback::kOverdueSlackMs);
  EXPECT_EQ(pending.TakeOverdue(stuck, 8000, start), nullptr);  // the wait begins
  EXPECT_EQ(pending.TakeOverdue(stuck, 8000, start + due - milliseconds(1)), nullptr);
  auto first = pending.TakeOverdue(stuck, 8000, start + due);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->samples[0], 0);
  // The next one gets a wait of its own.
  EXPECT_EQ(pending.TakeOverdue(stuck, 8000, start + due), nullptr);
  EXPECT_EQ(pending.TakeOverdue(stuck, 8000, start + 2 * due - milliseconds(1)), nullptr);
  ASSERT_NE(pending.TakeOverdue(stuck, 8000, start + 2 * due + milliseconds(200)), nullptr);
  EXPECT_TRUE(pending.Empty());
}

// Keys, plays 2000 samples of 1234, and waits for the card to be back at
// the input with the transmitter released.
void AnnounceAndReturnToInput(AudioEngine& engine, test::FakeHost& host) {
  engine.StartOutput();
  ASSERT_TRUE(RunUntil([&] { return !engine.Out().Closed(); })) << ::testing::PrintToString(host.errors);
  EXPECT_TRUE(host.keyed);
  auto wave = std::make_unique<MixInSound>();
  wave->samples.assign(2000, 1234);
  engine.Out().Packets().Add(std::make_unique<SoundPacket>(std::move(wave)));
  engine.Out().SetReturnToInput(true);
  ASSERT_TRUE(RunUntil([&] { return engine.Out().Closed() && !engine.In().Closed(); }));
  EXPECT_FALSE(host.keyed);
}

class AlsaEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Twenty packets of a known pattern; the PCM repeats stale data past the
    // end, so the test only looks at the first packets.
    std::vector<int16_t> pattern(960 * 20);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
    input = pattern;
    std::ofstream(dir / "in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(pattern.data()), static_cast<std::streamsize>(pattern.size() * 2));
  }
  test::TempDir temp{"olvek-alsa"};
  const fs::path& dir = temp.Path();
  std::vector<int16_t> input;
};

TEST_F(AlsaEngineTest, CapturesAndPlaysThroughAlsa) {
  const std::string capturedCopy = (dir / "cap.raw").string();
  const std::string played = (dir / "out.raw").string();
  const std::string inFile = (dir / "in.raw").string();
  AlsaSoundDevice capture(SoundDirection::Capture, [&] { return PcmTarget{"olvektest", FilePcm(capturedCopy, inFile)}; });
  AlsaSoundDevice playback(SoundDirection::Playback, [&] { return PcmTarget{"olvektest", FilePcm(played, "")}; });
  ASSERT_TRUE(capture.Present());
  ASSERT_EQ(capture.QueryFormat(8000), FormatAnswer::Supported);

  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host);
  engine.In().SetCarrierOpen(true);  // every packet goes to the queue, untouched
  // This PCM delivers as fast as it is read, far faster than a card: the
  // queue would drop its oldest packets between two looks, so each packet
  // is taken as it is queued.
  std::vector<std::unique_ptr<SoundPacket>> packets;
  engine.In().Packets().SetOnAdd([&] {
    while (auto p = engine.In().Packets().Take())
      if (packets.size() < 3) packets.push_back(std::move(p));
  });
  engine.StartInput();
  ASSERT_FALSE(engine.In().Closed()) << ::testing::PrintToString(host.errors);
  EXPECT_EQ(engine.In().Rate(), 8000);

  ASSERT_TRUE(RunUntil([&] { return packets.size() >= 3; }));
  engine.In().Packets().SetOnAdd({});
  // Each packet is a run of the file, unaltered and in order. A loaded
  // machine may lose a period to an overrun (as a real card would), so
  // the runs need not follow each other.
  long previous = -1;
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_EQ(packets[k]->Count(), 960);
    const auto& samples = packets[k]->samples;
    const long at = std::search(input.begin(), input.end(), samples.begin(), samples.end()) - input.begin();
    EXPECT_LT(at, static_cast<long>(input.size())) << "packet " << k << " is not from the file";
    EXPECT_EQ(at % 960, 0) << "packet " << k;
    EXPECT_GT(at, previous) << "packet " << k;
    previous = at;
  }

  // Over to the transmitter with an announcement, then back to listening.
  ASSERT_NO_FATAL_FAILURE(AnnounceAndReturnToInput(engine, host));
  EXPECT_TRUE(host.errors.empty()) << ::testing::PrintToString(host.errors);

  const auto out = ReadRaw(played);
  EXPECT_EQ(out.size() % 960, 0u);
  EXPECT_EQ(std::count(out.begin(), out.end(), int16_t{1234}), 2000);

  engine.In().Stop();
  ASSERT_TRUE(RunUntil([&] { return engine.In().Closed(); }));
}

TEST_F(AlsaEngineTest, ANameThatIsNoDeviceFailsToOpen) {
  AlsaSoundDevice none(SoundDirection::Capture, [] { return PcmTarget{"", ""}; });
  EXPECT_EQ(none.QueryFormat(8000), FormatAnswer::Unknown);
  const Status noName = none.Open(8000, nullptr);
  EXPECT_FALSE(noName);
  EXPECT_EQ(noName.Failure().code, ENODEV);
  AlsaSoundDevice bogus(SoundDirection::Playback, [] { return PcmTarget{"olvek_no_such_pcm", ""}; });
  const Status noSuchPcm = bogus.Open(8000, nullptr);
  EXPECT_FALSE(noSuchPcm);
  EXPECT_NE(noSuchPcm.Reason(), "unknown error");
}

TEST(AlsaLossTest, TheErrorsThatMeanTheDeviceHasGone) {
  for (int err : {-ENODEV, -EIO, -EBADFD, -EPIPE, -ESTRPIPE, -ENOTCONN}) EXPECT_TRUE(AlsaErrorMeansLost(err)) << err;
  for (int err : {-EINVAL, -EAGAIN, -EINTR, -ENOMEM}) EXPECT_FALSE(AlsaErrorMeansLost(err)) << err;
}

// The PCM is read at every open: a definition that cannot open stands for
// a card that is away, a null PCM for one that is back.
TEST_F(AlsaEngineTest, APcmThatWillNotOpenIsReopenedByTheRetries) {
  bool back = false;
  auto target = [&] {
    return PcmTarget{"olvekcard", back ? "pcm.olvekcard { type null }" : "pcm.olvekcard { type hw card 31 }"};
  };
  AlsaSoundDevice capture(SoundDirection::Capture, target);
  AlsaSoundDevice playback(SoundDirection::Playback, target);
  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host);
  engine.In().SetCarrierOpen(true);

  engine.StartInput();
  ASSERT_TRUE(engine.Away());
  ASSERT_EQ(host.health.size(), 1u);
  // What ALSA said, not only the operator's text.
  EXPECT_EQ(host.health[0].rfind("lost olvekcard: ", 0), 0u) << host.health[0];
  EXPECT_EQ(host.health[0].find("does not support"), std::string::npos) << host.health[0];
  EXPECT_EQ(host.errors.size(), 1u);
  engine.Retry();
  engine.Retry();
  EXPECT_TRUE(engine.Away());
  EXPECT_EQ(host.errors.size(), 1u);

  back = true;
  engine.Retry();
  ASSERT_FALSE(engine.Away());
  EXPECT_EQ(host.health.back(), "back");
  EXPECT_TRUE(RunUntil([&] { return engine.In().Packets().Count() > 0; }));
  engine.In().Stop();
  ASSERT_TRUE(RunUntil([&] { return engine.In().Closed(); }));
}

// A sound server of its own, on a private socket, with a null sink.
class SoundServer {
 public:
  static constexpr const char* kBinary = "/usr/bin/pulseaudio";
  explicit SoundServer(const fs::path& dir) : m_Dir(dir) {}
  void Start() {
    fs::remove(Socket());
    m_Process = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{kBinary, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--disable-shm", "-L", "module-null-sink", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + Socket()},
        std::vector<std::string>{"HOME=" + m_Dir.string(), "XDG_RUNTIME_DIR=" + m_Dir.string(),
                                 "PULSE_RUNTIME_PATH=" + (m_Dir / "runtime").string()},
        (m_Dir / "server.log").string());
  }
  void Kill() {
    m_Process->Signal(SIGKILL);
    m_Process->Wait(5000);
  }
  std::string Socket() const { return (m_Dir / "native").string(); }
  PcmTarget Target() const { return {"olvekserver", "pcm.olvekserver { type pulse server \"unix:" + Socket() + "\" }"}; }

 private:
  fs::path m_Dir;
  std::unique_ptr<test::ChildProcess> m_Process;
};

// The sound server behind ALSA ends under a running capture and starts
// again: the loss is noticed, the retries (by hand here, as the heartbeat
// makes them) find the new server, and capture runs again.
TEST_F(AlsaEngineTest, ASoundServerThatEndsAndStartsAgainIsFoundAgain) {
  if (!fs::exists(SoundServer::kBinary)) GTEST_SKIP() << "no sound server installed (scripts/setup installs it)";
  SoundServer server(dir);
  AlsaSoundDevice capture(SoundDirection::Capture, [&] { return server.Target(); });
  AlsaSoundDevice playback(SoundDirection::Playback, [&] { return server.Target(); });
  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host);
  engine.In().SetCarrierOpen(true);
  auto retryUntilOpen = [&] {
    return RunUntil([&] {
      if (engine.Away()) {
        engine.Retry();
        test::RunFor(100);
      }
      return !engine.Away();
    });
  };

  server.Start();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(server.Socket()); })) << "the server did not start";
  engine.StartInput();
  // The capture is reading (the server's first packet is some 2 s off).
  ASSERT_TRUE(retryUntilOpen()) << ::testing::PrintToString(host.health);
  host.health.clear();

  server.Kill();
  ASSERT_TRUE(RunUntil([&] { return engine.Away(); }));
  ASSERT_EQ(host.health.size(), 1u);
  EXPECT_EQ(host.health[0].rfind("lost olvekserver: ", 0), 0u) << host.health[0];
  EXPECT_TRUE(engine.In().Closed());
  EXPECT_EQ(engine.In().Packets().Count(), 0u);
  engine.Retry();
  EXPECT_TRUE(engine.Away());

  server.Start();
  ASSERT_TRUE(retryUntilOpen()) << ::testing::PrintToString(host.health);
  EXPECT_EQ(host.health.back(), "back");
  EXPECT_TRUE(RunUntil([&] { return engine.In().Packets().Count() > 0; }));
  engine.In().Stop();
  ASSERT_TRUE(RunUntil([&] { return engine.In().Closed(); }));
}

// A sound server's playback stream stops reporting progress once nothing
// more is written to it; the output must still end after its last sound and
// give the card back to the input, or the transmitter would stay keyed.
TEST_F(AlsaEngineTest, OutputThroughASoundServerEndsAndReleasesTheTransmitter) {
  if (!fs::exists(SoundServer::kBinary)) GTEST_SKIP() << "no sound server installed (scripts/setup installs it)";
  SoundServer server(dir);
  server.Start();
  ASSERT_TRUE(RunUntil([&] { return fs::exists(server.Socket()); })) << "the server did not start";
  AlsaSoundDevice capture(SoundDirection::Capture, [&] { return server.Target(); });
  AlsaSoundDevice playback(SoundDirection::Playback, [&] { return server.Target(); });
  DtmfDecoder dtmf;
  test::FakeHost host;
  AudioEngine engine(capture, playback, dtmf, host);
  ASSERT_NO_FATAL_FAILURE(AnnounceAndReturnToInput(engine, host));
  engine.In().Stop();
  ASSERT_TRUE(RunUntil([&] { return engine.In().Closed(); }));
}

}  // namespace
}  // namespace olvek
