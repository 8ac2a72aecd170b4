/*
 * Tests the olvek-tool audio commands by calling each command function directly with an argument
 * vector and two string streams, then checking the exit status, the printed text and any WAV or
 * coded file it wrote. The tests expect status 0 on success, 2 for arguments that are wrong or
 * missing, and 1 for a file that cannot be read, decoded or written. The fixture's Call empties
 * both streams before each call, and Path places every file in a temporary directory of the test's
 * own. Sine, Loaded and Level build 8000 Hz test signals, read written files back and measure
 * their level.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/AudioLevel.h"
#include "audio/Morse.h"
#include "audio/SoundPacket.h"
#include "audio/WavWriter.h"
#include "olvek-tool/AudioCommands.h"
#include "support/TempDir.h"

namespace olvek::tool {
namespace {

namespace fs = std::filesystem;

class AudioCommandsTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_Temp.File(name); }

  // Works with any command taking (args, out, err) and returning an int. Both streams are emptied
  // first, so after a call m_Out and m_Err hold only that call's text, which the find() checks
  // below depend on.
  template <typename Command>
  int Call(Command command, std::vector<std::string> args) {
    m_Out.str("");
    m_Err.str("");
    return command(args, m_Out, m_Err);
  }

  test::TempDir m_Temp{"olvek-tool"};
  std::ostringstream m_Out, m_Err;
};

// OLVEK_FIXTURES is concatenated onto a std::string, so it has to expand to a string naming the
// fixtures directory.
const std::string kDtmfFixture = std::string(OLVEK_FIXTURES) + "/dtmf_55_1.wav";

TEST_F(AudioCommandsTest, DtmfPrintsDigitsWithBlockEndTimes) {
  // "5" 150 ms, pause 100 ms, "5" 150 ms, "1" 150 ms (made by sox).
  ASSERT_EQ(Call(DtmfCommand, {kDtmfFixture}), 0) << m_Err.str();
  // One line per digit: the digit, then the end time of the detector block it was found in. That
  // is why the times do not line up with the tone edges given in the comment above.
  EXPECT_EQ(m_Out.str(), "5 112\n5 336\n1 523\n");
  // With gain 0 nothing can be detected, yet the command still succeeds with empty output.
  ASSERT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain", "0"}), 0);
  EXPECT_EQ(m_Out.str(), "");

  // A gain of 32000, a --gain with no value and no file at all are argument errors; a file that
  // cannot be loaded is status 1 instead.
  EXPECT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain", "32000"}), 2);
  EXPECT_EQ(Call(DtmfCommand, {kDtmfFixture, "--gain"}), 2);
  EXPECT_EQ(Call(DtmfCommand, {}), 2);
  EXPECT_EQ(Call(DtmfCommand, {Path("missing.wav")}), 1);
  EXPECT_NE(m_Err.str().find("cannot load"), std::string::npos);
}

TEST_F(AudioCommandsTest, DtmfRefusesAHeaderThatClaimsMoreThanTheFile) {
  std::ifstream in(kDtmfFixture, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Checks the canonical 44-byte header layout, in which the data chunk's size is the
  // little-endian uint32 at bytes 40 to 43. The loop below overwrites exactly those four bytes.
  ASSERT_EQ(bytes.substr(36, 4), "data");
  // The fixture cut short, its header left as it was; then a header that
  // claims a data chunk four times the file.
  const std::string cut = bytes.substr(0, bytes.size() / 2);
  std::string lying = bytes;
  // Four times the file length, stored least significant byte first. A 1000-byte file would claim
  // 4000 bytes of data.
  const uint32_t claimed = static_cast<uint32_t>(bytes.size() * 4);
  for (int i = 0; i < 4; ++i) lying[40 + i] = static_cast<char>(claimed >> (8 * i));
  // Both files must fail with status 1 and print no digit at all. The chunk size is therefore
  // checked against the file before any decoding starts.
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
  // Set up with the same frequency and speed as the command line. Equal samples show the command
  // adds nothing around the generator's output and upper-cases the text, because it was given
  // "cq".
  morse.Setup(700, 20, 5000);
  EXPECT_EQ(written.samples, morse.MakeMorse("CQ")->samples);

  // A 100 Hz tone and a missing -o are argument errors; an output in a directory that does not
  // exist is status 1.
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
  // The coded file is bare payloads of kSoundPayloadBytes each, with no header. The 8001 samples
  // fill eight 960-sample packets (7680 samples), and the ninth holds the other 321 plus 639
  // samples of silence.
  ASSERT_EQ(bytes.size(), 9u * kSoundPayloadBytes);

  MixInSound source;
  ASSERT_TRUE(source.LoadWav(input));
  // The first packet, encoded directly, must match the file's first 198 bytes byte for byte.
  SoundPacket first(std::vector<int16_t>(source.samples.begin(), source.samples.begin() + 960));
  first.Encode();
  EXPECT_EQ(bytes.substr(0, 198), std::string(first.payload.begin(), first.payload.end()));

  ASSERT_EQ(Call(DecodeAudioCommand, {Path("coded"), "-o", Path("decoded.wav")}), 0) << m_Err.str();
  MixInSound decoded;
  ASSERT_TRUE(decoded.LoadWav(Path("decoded.wav")));
  EXPECT_EQ(decoded.samples.size(), 9u * 960);
  SoundPacket firstBack(first.payload);
  firstBack.Decode();
  // The decoded file is compared with a decode of the same payload, not with the source samples.
  EXPECT_TRUE(std::equal(firstBack.samples.begin(), firstBack.samples.end(), decoded.samples.begin()));

  // 197 bytes are not a whole number of 198-byte payloads. Decoding refuses them and names the
  // payload size. Encoding the same non-WAV file fails with 1, and encoding without -o is an
  // argument error.
  std::ofstream(Path("odd"), std::ios::binary) << std::string(197, 'x');
  EXPECT_EQ(Call(DecodeAudioCommand, {Path("odd"), "-o", Path("odd.wav")}), 1);
  EXPECT_NE(m_Err.str().find("198-byte"), std::string::npos);
  EXPECT_EQ(Call(EncodeCommand, {Path("odd"), "-o", Path("x")}), 1);
  EXPECT_EQ(Call(EncodeCommand, {input}), 2);
}

// `seconds` of a sine at `dbfs` (silence with `hz` 0), as 8000 Hz samples.
std::vector<int16_t> Sine(double hz, float dbfs, double seconds) {
  // With hz 0 the loop never runs and the vector stays all zeros. Sine(100, -10, 2) gives 16000
  // samples.
  std::vector<int16_t> out(static_cast<size_t>(seconds * 8000));
  for (size_t i = 0; i < out.size() && hz > 0; ++i)
    out[i] = static_cast<int16_t>(std::lround(DbfsToAmplitude(dbfs) * kFullScale * std::sin(2 * M_PI * hz * i / 8000)));
  return out;
}

std::vector<int16_t> Loaded(const std::string& path) {
  MixInSound sound;
  EXPECT_TRUE(sound.LoadWav(path)) << path;
  return sound.samples;
}

// The RMS times the square root of two, which for a sine is its peak, so a sine made at -25 dBFS
// measures about -25. `from` skips a start that is still settling, and it has to be less than
// samples.size().
float Level(const std::vector<int16_t>& samples, size_t from = 0) {
  double sum = 0;
  for (size_t i = from; i < samples.size(); ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return AmplitudeToDbfs(static_cast<float>(std::sqrt(2 * sum / (samples.size() - from)) / kFullScale));
}

// 0.5 s of silence, 1.5 s of tone, then 0.5 s of silence: 2.5 s, or 20000 samples. At one line per
// 100 ms that is 25 lines, from "100" to "2500". Line index 14 is 1500 ms, inside the tone, which
// runs from 500 to 2000 ms.
TEST_F(AudioCommandsTest, CtcssPrintsTheToneFoundEvery100Ms) {
  auto samples = Sine(0, 0, 0.5);
  const auto tone = Sine(88.5, -25, 1.5);
  samples.insert(samples.end(), tone.begin(), tone.end());
  samples.resize(samples.size() + 4000, 0);  // 0.5 s more of silence
  ASSERT_TRUE(WriteWav(Path("tone.wav"), samples));

  ASSERT_EQ(Call(CtcssCommand, {Path("tone.wav")}), 0) << m_Err.str();
  std::vector<std::string> lines;
  std::istringstream printed(m_Out.str());
  for (std::string line; std::getline(printed, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "100 none");
  float level = 0;
  ASSERT_EQ(std::sscanf(lines[14].c_str(), "1500 88.5 Hz %f dBFS", &level), 1) << lines[14];
  EXPECT_NEAR(level, -25, 0.5);
  EXPECT_EQ(lines[24], "2500 none");

  // --hz restricts the search to one tone. A tone of 91.5 finds nothing, so no line says "Hz"; 90
  // is not a standard tone and is an argument error.
  ASSERT_EQ(Call(CtcssCommand, {Path("tone.wav"), "--hz", "91.5"}), 0);
  EXPECT_EQ(m_Out.str().find("Hz"), std::string::npos);
  ASSERT_EQ(Call(CtcssCommand, {Path("tone.wav"), "--hz", "88.5"}), 0);
  EXPECT_NE(m_Out.str().find("1500 88.5 Hz"), std::string::npos);

  EXPECT_EQ(Call(CtcssCommand, {Path("tone.wav"), "--hz", "90"}), 2);
  EXPECT_NE(m_Err.str().find("not one of the 50 standard tones"), std::string::npos);
  EXPECT_EQ(Call(CtcssCommand, {Path("missing.wav")}), 1);
  EXPECT_EQ(Call(CtcssCommand, {}), 2);
}

TEST_F(AudioCommandsTest, ConditionRunsTheChosenStagesOverAFile) {
  ASSERT_TRUE(WriteWav(Path("hum.wav"), Sine(100, -10, 2)));
  ASSERT_EQ(Call(ConditionCommand, {Path("hum.wav"), Path("out.wav"), "--rx", "--high-pass"}), 0) << m_Err.str();
  // The receive high-pass takes 100 Hz hum at -10 dBFS below -40 dBFS, measured after the first
  // 4000 samples (0.5 s).
  EXPECT_LT(Level(Loaded(Path("out.wav")), 4000), -40);

  ASSERT_TRUE(WriteWav(Path("loud.wav"), Sine(1000, -1, 2)));
  ASSERT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--tx", "--limit", "-6"}), 0) << m_Err.str();
  const auto limited = Loaded(Path("out.wav"));
  const auto peak = *std::max_element(limited.begin(), limited.end());
  // The transmit limiter at -6 holds a -1 dBFS tone's peak between -7 and -6 dBFS.
  EXPECT_LE(peak, std::lround(DbfsToAmplitude(-6) * kFullScale));
  EXPECT_GT(peak, std::lround(DbfsToAmplitude(-7) * kFullScale));

  ASSERT_TRUE(WriteWav(Path("quiet.wav"), Sine(0, 0, 2)));
  ASSERT_EQ(Call(ConditionCommand, {Path("quiet.wav"), Path("out.wav"), "--tx", "--ctcss", "100"}), 0);
  // On silence the output holds only the added subtone, which measures -20 dBFS.
  EXPECT_NEAR(Level(Loaded(Path("out.wav"))), -20, 0.1);

  // No stage: the file as it was.
  ASSERT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--rx"}), 0);
  EXPECT_EQ(Loaded(Path("out.wav")), Loaded(Path("loud.wav")));

  // Exactly one of --rx and --tx is needed. The failures show --high-pass allowed only with --rx,
  // and --limit and --ctcss only with --tx.
  EXPECT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav")}), 2);
  EXPECT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--rx", "--tx"}), 2);
  EXPECT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--tx", "--high-pass"}), 2);
  EXPECT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--rx", "--limit", "-1"}), 2);
  EXPECT_EQ(Call(ConditionCommand, {Path("loud.wav"), Path("out.wav"), "--tx", "--ctcss", "90"}), 2);
  EXPECT_EQ(Call(ConditionCommand, {Path("missing.wav"), Path("out.wav"), "--tx"}), 1);
}

}  // namespace
}  // namespace olvek::tool
