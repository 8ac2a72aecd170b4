#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/Morse.h"
#include "audio/SoundPacket.h"
#include "olvek-tool/AudioCommands.h"
#include "support/TempDir.h"

namespace olvek::tool {
namespace {

namespace fs = std::filesystem;

class AudioCommandsTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_Temp.File(name); }

  template <typename Command>
  int Call(Command command, std::vector<std::string> args) {
    m_Out.str("");
    m_Err.str("");
    return command(args, m_Out, m_Err);
  }

  test::TempDir m_Temp{"olvek-tool"};
  std::ostringstream m_Out, m_Err;
};

const std::string kDtmfFixture = std::string(OLVEK_FIXTURES) + "/dtmf_55_1.wav";

TEST_F(AudioCommandsTest, DtmfPrintsDigitsWithBlockEndTimes) {
  // "5" 150 ms, pause 100 ms, "5" 150 ms, "1" 150 ms (made by sox).
  ASSERT_EQ(Call(DtmfCommand, {kDtmfFixture}), 0) << m_Err.str();
  EXPECT_EQ(m_Out.str(), "5 112\n5 336\n1 523\n");
  ASSERT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain", "0"}), 0);
  EXPECT_EQ(m_Out.str(), "");

  EXPECT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain", "32000"}), 2);
  EXPECT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain"}), 2);
  EXPECT_EQ(Call(DtmfCommand, {}), 2);
  EXPECT_EQ(Call(DtmfCommand, {Path("missing.wav")}), 1);
  EXPECT_NE(m_Err.str().find("cannot load"), std::string::npos);
}

TEST_F(AudioCommandsTest, DtmfRefusesAHeaderThatClaimsMoreThanTheFile) {
  std::ifstream in(kDtmfFixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.substr(36, 4), "data");
  // The fixture cut short, its header left as it was; then a header that
  // claims a data chunk four times the file.
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  std::string lying = bytes;
  const uint32_t claimed = static_cast<uint32_t>(bytes.size() * 4);
  for (int i = 0; i < 4; ++i) lying[40 + i] = static_cast<char>(claimed >> (8 * i));
  for (const auto& [name, content] : {std::pair{"cut.wav", cut}, std::pair{"lying.wav", lying}}) {
    std::ofstream(Path(name), std::ios::binary) << content;
    EXPECT_EQ(Call(DtmfCommand, {Path(name)}), 1) << name;
    EXPECT_NE(m_Err.str().find("no whole data chunk"), std::string::npos) << name << ": " << m_Err.str();
    EXPECT_EQ(m_Out.str(), "") << name;
  }
}

TEST_F(AudioCommandsTest, MorseWritesWhatTheGeneratorMakes) {
  ASSERT_EQ(Call(MorseCommand, {"cq", "-o", Path("cq.wav"), "--wpm", "20", "--freq", "700"}), 0) << m_Err.str();
  MixInSound written;
  ASSERT_TRUE(written.LoadWav(Path("cq.wav")));
  Morse morse;
  morse.Setup(700, 20, 5000);
  EXPECT_EQ(written.samples, morse.MakeMorse("CQ")->samples);

  EXPECT_EQ(Call(MorseCommand, {"cq", "-o", Path("x.wav"), "--freq", "100"}), 2);
  EXPECT_EQ(Call(MorseCommand, {"cq"}), 2);
  EXPECT_EQ(Call(MorseCommand, {"cq", "-o", Path("no/dir/x.wav")}), 1);
}

TEST_F(AudioCommandsTest, EncodeAndDecodeAudioRoundTrip) {
  // 11025 frames at 11025 Hz load as 8001 samples: nine packets, the last
  // padded with silence.
  const std::string input = std::string(OLVEK_FIXTURES) + "/ramp16_11025.wav";
  ASSERT_EQ(Call(EncodeCommand, {input, "-o", Path("coded")}), 0) << m_Err.str();
  std::ifstream coded(Path("coded"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(coded)), {});
  ASSERT_EQ(bytes.size(), 9u * kSoundPayloadBytes);

  MixInSound source;
  ASSERT_TRUE(source.LoadWav(input));
  SoundPacket first(std::vector<int16_t>(source.samples.begin(), source.samples.begin() + 960));
  first.Encode();
  EXPECT_EQ(bytes.substr(0, 198), std::string(first.payload.begin(), first.payload.end()));

  ASSERT_EQ(Call(DecodeAudioCommand, {Path("coded"), "-o", Path("decoded.wav")}), 0) << m_Err.str();
  MixInSound decoded;
  ASSERT_TRUE(decoded.LoadWav(Path("decoded.wav")));
  EXPECT_EQ(decoded.samples.size(), 9u * 960);
  SoundPacket firstBack(first.payload);
  firstBack.Decode();
  EXPECT_TRUE(std::equal(firstBack.samples.begin(), firstBack.samples.end(), decoded.samples.begin()));

  std::ofstream(Path("odd"), std::ios::binary) << std::string(197, 'x');
  EXPECT_EQ(Call(DecodeAudioCommand, {Path("odd"), "-o", Path("odd.wav")}), 1);
  EXPECT_NE(m_Err.str().find("198-byte"), std::string::npos);
  EXPECT_EQ(Call(EncodeCommand, {Path("odd"), "-o", Path("x")}), 1);
  EXPECT_EQ(Call(EncodeCommand, {input}), 2);
}

}  // namespace
}  // namespace olvek::tool
