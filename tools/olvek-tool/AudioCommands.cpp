#include "olvek-tool/AudioCommands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "audio/DtmfDecoder.h"
#include "audio/Morse.h"
#include "audio/SoundPacket.h"
#include "audio/WavReader.h"
#include "audio/WavWriter.h"
#include "olvek-tool/Args.h"

namespace olvek::tool {
namespace {

constexpr int kUsageError = 2;
constexpr int kInputError = 1;

// Samples the dtmf command reads from its file at a time: 64 KiB.
constexpr size_t kDtmfReadSamples = 32 * 1024;

void SayNotLoaded(const std::string& path, const std::string& reason, std::ostream& err) {
  err << "cannot load " << path << ": " << reason << " (a PCM WAV file, 8 or 16 bit, mono or stereo, is needed)\n";
}

bool LoadOrSay(const std::string& path, MixInSound& sound, std::ostream& err) {
  const Status loaded = sound.LoadWav(path);
  if (loaded) return true;
  SayNotLoaded(path, loaded.Reason(), err);
  return false;
}

bool WriteOrSay(const std::string& path, const std::vector<int16_t>& samples, std::ostream& err) {
  const Status written = WriteWav(path, samples);
  if (written) return true;
  err << "cannot write " << path << ": " << written.Reason() << "\n";
  return false;
}

// Positionals and the -o output, checked for count.
bool InOut(const Args& args, const char* command, std::string& in, std::string& outPath, std::ostream& err) {
  const auto o = args.Value("-o");
  if (args.Positionals().size() != 1 || !o) {
    err << "usage: olvek-tool " << command << " INPUT -o OUTPUT\n";
    return false;
  }
  in = args.Positionals()[0];
  outPath = *o;
  return true;
}

}  // namespace

int DtmfCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args;
  int gain = 0;
  if (!args.Parse(argv, {"--gain"}, err) || !args.Int("--gain", 3000, 0, 31999, gain, err)) return kUsageError;
  if (args.Positionals().size() != 1) {
    err << "usage: olvek-tool dtmf FILE.wav [--gain N]\n";
    return kUsageError;
  }
  const std::string& path = args.Positionals()[0];
  auto wav = WavReader::Open(path);
  if (!wav) {
    SayNotLoaded(path, wav.Reason(), err);
    return kInputError;
  }

  DtmfDecoder decoder;
  decoder.SetDigitHandler([&](char digit) {
    out << digit << " " << decoder.SamplesFed() * 1000 / kLineRate << "\n";
  });
  DtmfGains gains;
  gains.fill(gain);
  DtmfLevels levels{};
  // Block by block: the decoder's blocks run on across them, so their size
  // changes nothing it reports, and the file is never held whole.
  std::vector<int16_t> block(kDtmfReadSamples);
  for (;;) {
    auto read = wav.Value().Read(block);
    if (!read) {
      err << "cannot read " << path << ": " << read.Reason() << "\n";
      return kInputError;
    }
    if (read.Value() == 0) break;
    decoder.Detect(std::span(block.data(), read.Value()), gains, levels);
  }
  return 0;
}

int MorseCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  int wpm = 0, freq = 0, volume = 0;
  if (!args.Parse(argv, {"-o", "--wpm", "--freq", "--volume"}, err) || !args.Int("--wpm", 18, 0, 99, wpm, err) ||
      !args.Int("--freq", 650, 300, 2000, freq, err) || !args.Int("--volume", 5000, 0, 32767, volume, err))
    return kUsageError;
  const auto o = args.Value("-o");
  if (args.Positionals().size() != 1 || !o) {
    err << "usage: olvek-tool morse TEXT -o OUT.wav [--wpm N] [--freq HZ] [--volume N]\n";
    return kUsageError;
  }
  Morse morse;
  morse.Setup(freq, wpm, volume);
  return WriteOrSay(*o, morse.MakeMorse(args.Positionals()[0])->samples, err) ? 0 : kInputError;
}

int EncodeCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  std::string in, outPath;
  if (!args.Parse(argv, {"-o"}, err) || !InOut(args, "encode", in, outPath, err)) return kUsageError;
  MixInSound sound;
  if (!LoadOrSay(in, sound, err)) return kInputError;

  std::ofstream file(outPath, std::ios::binary);
  const auto& s = sound.samples;
  for (size_t at = 0; at < s.size() && file; at += kPacketSamples) {
    std::vector<int16_t> block(kPacketSamples, 0);  // a short last packet is padded with silence
    std::copy(s.begin() + at, s.begin() + std::min(s.size(), at + kPacketSamples), block.begin());
    SoundPacket packet(std::move(block));
    packet.Encode();
    file.write(reinterpret_cast<const char*>(packet.payload.data()), packet.payload.size());
  }
  file.close();
  if (!file) {
    err << "cannot write " << outPath << ": " << std::strerror(errno) << "\n";
    return kInputError;
  }
  return 0;
}

int DecodeAudioCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  std::string in, outPath;
  if (!args.Parse(argv, {"-o"}, err) || !InOut(args, "decode-audio", in, outPath, err)) return kUsageError;
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    err << "cannot open " << in << ": " << std::strerror(errno) << "\n";
    return kInputError;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.size() % kSoundPayloadBytes != 0) {
    err << in << " is " << bytes.size() << " bytes, not a whole number of " << kSoundPayloadBytes
        << "-byte sound payloads\n";
    return kInputError;
  }
  std::vector<int16_t> samples;
  samples.reserve(bytes.size() / kSoundPayloadBytes * kPacketSamples);
  for (size_t at = 0; at < bytes.size(); at += kSoundPayloadBytes) {
    SoundPayload payload;
    std::memcpy(payload.data(), bytes.data() + at, payload.size());
    SoundPacket packet(payload);
    packet.Decode();
    samples.insert(samples.end(), packet.samples.begin(), packet.samples.end());
  }
  return WriteOrSay(outPath, samples, err) ? 0 : kInputError;
}

}  // namespace olvek::tool
