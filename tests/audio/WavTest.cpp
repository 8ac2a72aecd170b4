/*
 * Tests the WAV reading path in three ways. MixInSound::LoadWav is run on recorded fixtures and on
 * hand-built byte strings, WavReader is streamed in blocks and checked against a whole-file
 * reference built with Resample, and WriteWav's output is read back. The WavTest fixture gives
 * each test a temporary directory to write byte strings into. Its Load helper checks that a failed
 * load leaves the target sound as it was. The hand-built files use a 44-byte header (RIFF, a
 * 16-byte fmt body, a data header), and the helpers that slice, patch or measure files rely on
 * those fixed offsets.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "audio/MixInSound.h"
#include "audio/Resample.h"
#include "audio/WavReader.h"
#include "audio/WavWriter.h"
#include "support/TempDir.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;

// The path of a recorded file inside the OLVEK_FIXTURES directory.
std::string Fixture(const char* name) { return std::string(OLVEK_FIXTURES) + "/" + name; }

// Reads the file as raw bytes. If the stream cannot open, the iterator range is empty and so is
// the result.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WavTest : public ::testing::Test {
 protected:

  // Writes the bytes under the test's own directory and returns the path. Reusing a name truncates
  // the earlier file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = (m_Dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Loads into a sound that already holds a marker sample, so a failed load
  // can be seen to leave it alone.
  static Status Load(const std::string& path, std::vector<int16_t>& out) {
    MixInSound sound;
    sound.samples = {4242};
    sound.position = 3;
    Status loaded = sound.LoadWav(path);
    // Copied even on failure, so a caller sees the marker sample rather than stale data.
    out = sound.samples;
    // The read position must be left alone whether or not the load succeeded.
    EXPECT_EQ(sound.position, 3);
    if (!loaded) {
      EXPECT_EQ(sound.samples, std::vector<int16_t>{4242});
    }
    return loaded;
  }

  test::TempDir m_Temp{"olvek-wav"};
  // Binds to the path held by m_Temp, so it must stay declared after m_Temp: members are built in
  // declaration order.
  const fs::path& m_Dir = m_Temp.Path();
};

// Stores v little-endian over four bytes that must already exist at the offset, e.g. 1000 (0x3E8)
// becomes E8 03 00 00.
void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  PutU32(s, 0, v);
  return s;
}

TEST_F(WavTest, LoadsWhatSoxWrote) {
  std::vector<int16_t> s;
  ASSERT_TRUE(Load(Fixture("stereo16_8k.wav"), s));
  EXPECT_EQ(s, (std::vector<int16_t>{1000, -2000, 32767, -32768}));  // left channel

  ASSERT_TRUE(Load(Fixture("mono8_8k.wav"), s));
  EXPECT_EQ(s, (std::vector<int16_t>{-16384, 0, 16256}));

  ASSERT_TRUE(Load(Fixture("ramp16_16k.wav"), s));
  ASSERT_EQ(s.size(), 801u);  // 1600 * 8000 / 16000 + 1
  for (int j = 0; j < 800; ++j) ASSERT_EQ(s[j], 20 * j) << j;  // every second frame, unchanged
  EXPECT_EQ(s[800], 0);  // the frame after the end reads as 0

  ASSERT_TRUE(Load(Fixture("ramp16_11025.wav"), s));
  ASSERT_EQ(s.size(), 8001u);
  for (int j = 0; j < 8000; ++j) {
    // The same float source position WholeFileAt8k uses. The fixture rises 3 per frame from
    // -16000, so interpolating at pos lands within 1 of 3*pos-16000.
    const float pos = 11025.0f * (static_cast<float>(j) / 8000.0f);
    ASSERT_NEAR(s[j], 3 * pos - 16000, 1.0) << j;
  }
  EXPECT_EQ(s[8000], 0);
}

TEST_F(WavTest, WalksPastOtherChunks) {
  // In this fixture "fmt " starts at byte 12 and takes 24 bytes (8 of header, 16 of body), so the
  // data chunk starts at 36.
  const std::string original = ReadAll(Fixture("stereo16_8k.wav"));
  ASSERT_EQ(original.substr(12, 4), "fmt ");
  const std::string riff = original.substr(0, 12);
  const std::string fmt = original.substr(12, 24);
  const std::string data = original.substr(36);
  // A chunk of odd size 5 followed by its pad byte; the reader has to step over the pad to find
  // the next chunk header.
  const std::string oddList = "LIST" + U32(5) + "INFOx" + std::string(1, '\0');  // pad byte
  const std::string fact = "fact" + U32(4) + U32(4);

  std::vector<int16_t> s;
  ASSERT_TRUE(Load(Write("list-first.wav", riff + oddList + fmt + data), s));
  EXPECT_EQ(s, (std::vector<int16_t>{1000, -2000, 32767, -32768}));
  ASSERT_TRUE(Load(Write("between.wav", riff + fmt + oddList + fact + data), s));
  EXPECT_EQ(s, (std::vector<int16_t>{1000, -2000, 32767, -32768}));
  // A "data" chunk before "fmt " is not the one used.
  ASSERT_TRUE(Load(Write("data-first.wav", riff + "data" + U32(2) + "zz" + fmt + data), s));
  // Four samples come from the later data chunk; the 2-byte "zz" chunk ahead of "fmt " is passed
  // over.
  EXPECT_EQ(s.size(), 4u);
}

TEST_F(WavTest, RefusesWhatItCannotReadFaithfully) {
  const std::string good = ReadAll(Fixture("stereo16_8k.wav"));
  // Overwrites a little-endian 16-bit field: offset 20 is the format tag, 22 the channel count, 24
  // the low half of the rate and 34 the bits per sample.
  auto patched = [&](size_t at, uint16_t value) {
    std::string s = good;
    s[at] = static_cast<char>(value & 0xFF);
    s[at + 1] = static_cast<char>(value >> 8);
    return s;
  };
  std::string dataTooLong = good;
  // Offset 40 is the data chunk's size; 1000 bytes runs past the end of the file.
  PutU32(dataTooLong, 40, 1000);
  std::string fmtTooLong = good;
  // Offset 16 is the fmt chunk's size, set far beyond the file.
  PutU32(fmtTooLong, 16, 0x7FFFFFF0);

  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // what the failure says
  };
  const std::vector<Case> cases = {
      {"empty", "", "too short"},
      {"not-riff", "RIFX" + good.substr(4), "not a RIFF WAVE"},
      {"not-wave", good.substr(0, 8) + "AVI " + good.substr(12), "not a RIFF WAVE"},
      {"header-only", good.substr(0, 12), "format chunk"},
      {"cut-in-fmt", good.substr(0, 30), "format chunk"},
      {"no-data", good.substr(0, 36), "data chunk"},
      {"cut-in-data-header", good.substr(0, 40), "data chunk"},
      {"data-past-end", dataTooLong, "data chunk"},
      {"fmt-past-end", fmtTooLong, "format chunk"},
      {"format-tag-3", patched(20, 3), "not PCM"},
      {"three-channels", patched(22, 3), "not PCM"},
      {"zero-channels", patched(22, 0), "not PCM"},
      {"24-bit", patched(34, 24), "not PCM"},
      {"rate-0", patched(24, 0).replace(26, 2, std::string(2, '\0')), "not PCM"},
      {"empty-data-at-8000", good.substr(0, 40) + U32(0), "no samples"},
  };
  // Passes only when the load failed and its reason contains the expected words; otherwise it says
  // which of the two went wrong.
  auto refused = [](const Status& loaded, const char* reason) {
    if (loaded) return ::testing::AssertionFailure() << "loaded";
    if (loaded.Reason().find(reason) == std::string::npos)
      return ::testing::AssertionFailure() << "said \"" << loaded.Reason() << "\"";
    return ::testing::AssertionSuccess();
  };
  for (const auto& c : cases) {
    std::vector<int16_t> s;
    EXPECT_TRUE(refused(Load(Write(std::string(c.name) + ".wav", c.bytes), s), c.reason)) << c.name;
  }
  std::vector<int16_t> s;
  EXPECT_TRUE(refused(Load(Fixture("alaw_8k.wav"), s), "not PCM"));
  EXPECT_TRUE(refused(Load(Fixture("pcm24_8k.wav"), s), "not PCM"));
  EXPECT_TRUE(refused(Load((m_Dir / "missing.wav").string(), s), "No such file"));
  EXPECT_TRUE(refused(Load(m_Dir.string(), s), "not a file"));

  // At another rate an empty data chunk still gives one silent sample.
  std::string emptyAt16k = patched(24, 16000).substr(0, 40) + U32(0);
  ASSERT_TRUE(Load(Write("empty-16k.wav", emptyAt16k), s));
  EXPECT_EQ(s, std::vector<int16_t>{0});
}

// A PCM WAV file of `frames` at `rate`, every sample drawn from `random`.
std::string MadeWav(uint32_t rate, uint16_t channels, uint16_t bits, size_t frames, std::mt19937& random) {
  // Bytes per frame, e.g. 2 channels of 16 bits give 4.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string data(frames * align, '\0');
  for (auto& byte : data) byte = static_cast<char>(random());
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  // The RIFF size counts everything after its own 8 bytes, so it is 36 plus the data, and the byte
  // rate is rate times align.
  return "RIFF" + U32(static_cast<uint32_t>(36 + data.size())) + "WAVE" + "fmt " + U32(16) + u16(1) + u16(channels) +
         U32(rate) + U32(rate * align) + u16(align) + u16(bits) + "data" + U32(static_cast<uint32_t>(data.size())) +
         data;
}

// The file's samples at 8000 Hz the whole-file way: every frame at hand,
// converted in one go by the audio path's rule.
std::vector<int16_t> WholeFileAt8k(const std::string& wav, uint32_t rate, uint16_t channels, uint16_t bits) {
  const size_t align = channels * bits / 8;
  // Assumes the 44-byte header MadeWav writes.
  const size_t frames = (wav.size() - 44) / align;
  auto frameAt = [&](int64_t k) -> int16_t {
    // Frames outside the file read as silence, which is why the extra last resampled sample is 0.
    if (k < 0 || static_cast<size_t>(k) >= frames) return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(wav.data()) + 44 + static_cast<size_t>(k) * align;
    // Reads only the frame's first channel. 16-bit samples are signed little-endian; 8-bit ones
    // are unsigned around 128 and scaled by 128, so 0 gives -16384 and 255 gives 16256.
    return bits == 16 ? static_cast<int16_t>(p[0] | p[1] << 8) : static_cast<int16_t>((int{p[0]} - 128) * 128);
  };
  // At 8000 Hz the frames pass through unchanged, with no extra sample at the end.
  if (rate == 8000) {
    std::vector<int16_t> out(frames);
    for (size_t k = 0; k < frames; ++k) out[k] = frameAt(static_cast<int64_t>(k));
    return out;
  }
  const float frate = static_cast<float>(rate);
  // E.g. 20011 frames at 11025 Hz give 20011 * 8000 / 11025 = 14520, plus one: 14521 samples.
  return Resample(frames * 8000 / rate + 1, frameAt,
                  [&](size_t j) { return frate * (static_cast<float>(j) / 8000.0f); });
}

// Read a block at a time, whatever the blocks' size, a file gives exactly
// what converting it whole gives: at its own rate of 8000 Hz, above it and
// below it, 16-bit mono and 8-bit stereo.
TEST_F(WavTest, StreamedInBlocksGivesWhatTheWholeFileGives) {
  struct Format {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
  };
  // A fixed seed, so every run builds the same files.
  std::mt19937 random(2);
  for (const Format f : {Format{8000, 1, 16}, Format{8000, 2, 8}, Format{11025, 1, 16}, Format{44100, 2, 16},
                         Format{48000, 1, 8}, Format{6000, 1, 16}}) {
    // 20011 frames, which no block size but 1 divides, so the last read is always short.
    const std::string bytes = MadeWav(f.rate, f.channels, f.bits, 20011, random);
    const std::string path = Write("made.wav", bytes);
    const std::vector<int16_t> expected = WholeFileAt8k(bytes, f.rate, f.channels, f.bits);
    // The largest block is bigger than any whole output, so one read can return everything.
    for (const size_t block : {size_t{1}, size_t{7}, size_t{960}, size_t{5000}, size_t{1} << 16}) {
      auto wav = WavReader::Open(path);
      ASSERT_TRUE(wav) << wav.Reason();
      ASSERT_EQ(wav.Value().Samples(), expected.size());
      std::vector<int16_t> got, buffer(block);
      for (;;) {
        auto read = wav.Value().Read(buffer);
        ASSERT_TRUE(read) << read.Reason();
        // A read of zero samples marks the end of the stream.
        if (read.Value() == 0) break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(read.Value()));
      }
      ASSERT_EQ(got, expected) << f.rate << " Hz, " << f.channels << " channels, " << f.bits << " bit, blocks of "
                               << block;
    }
  }
}

// A file cut while it is read (after its header was found whole) fails
// the read that reaches the cut, instead of ending early as if complete.
TEST_F(WavTest, AFileCutWhileReadFailsTheRead) {
  std::mt19937 random(3);
  for (const uint32_t rate : {8000u, 22050u}) {
    const std::string path = Write("cut.wav", MadeWav(rate, 1, 16, 40000, random));
    auto wav = WavReader::Open(path);
    ASSERT_TRUE(wav) << wav.Reason();
    std::vector<int16_t> buffer(1000);
    ASSERT_TRUE(wav.Value().Read(buffer));
    // Cuts the file to half its 40000 frames, after the header was already accepted at open.
    fs::resize_file(path, 44 + 2 * 20000);
    // Starts as a success so the loop runs at least once.
    Result<size_t> read = size_t{0};
    do {
      read = wav.Value().Read(buffer);
    } while (read && read.Value() > 0);
    // The loop must have ended on a failed read, not on a read of zero.
    ASSERT_FALSE(read) << rate;
    EXPECT_NE(read.Reason().find("ends inside its data chunk"), std::string::npos) << read.Reason();
  }
}

TEST_F(WavTest, WriterOutputLoadsBack) {
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  const auto path = (m_Dir / "out.wav").string();
  ASSERT_TRUE(WriteWav(path, samples));
  const std::string bytes = ReadAll(path);
  // Six 16-bit samples take 12 bytes after the 44-byte header.
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  std::vector<int16_t> back;
  ASSERT_TRUE(Load(path, back));
  EXPECT_EQ(back, samples);
  // The folder does not exist, so the file cannot be created.
  EXPECT_FALSE(WriteWav((m_Dir / "no/such/dir.wav").string(), samples));
}

}  // namespace
}  // namespace olvek
