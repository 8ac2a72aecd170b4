/*
 * Implements the file-based audio commands. Each one parses its arguments with Args and reads a
 * WAV: whole through MixInSound, or block by block through WavReader for dtmf. It runs the samples
 * through one of the gateway's audio parts (the DTMF or CTCSS decoder, the Morse generator, the
 * sound-packet codec, or receive or transmit conditioning) and writes a WAV, a payload file or
 * text lines. Shared helpers word the load and write errors and cut a sample buffer into
 * fixed-size spans. Option parsing and range checks come before any file is opened, so a usage
 * error never leaves a partial output.
 */
#include "olvek-tool/AudioCommands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <span>

#include "audio/Conditioning.h"
#include "audio/CtcssDecoder.h"
#include "audio/CtcssTones.h"
#include "audio/DtmfDecoder.h"
#include "audio/Morse.h"
#include "audio/SoundPacket.h"
#include "audio/WavReader.h"
#include "audio/WavWriter.h"
#include "olvek-tool/Args.h"

namespace olvek::tool {
namespace {

// Exit status for arguments that do not fit a command's usage, including option values outside
// their range.
constexpr int kUsageError = 2;
// Exit status when a file cannot be opened, read, decoded or written, even if some output was
// already printed.
constexpr int kInputError = 1;

// Samples the dtmf command reads from its file at a time: 64 KiB.
constexpr size_t kDtmfReadSamples = 32 * 1024;

// Both loaders, MixInSound and WavReader, report through this, so every command names the same
// accepted formats after the loader's own reason.
void SayNotLoaded(const std::string& path, const std::string& reason, std::ostream& err) {
  err << "cannot load " << path << ": " << reason << " (a PCM WAV file, 8 or 16 bit, mono or stereo, is needed)\n";
}

// On success the whole file is in sound.samples; on failure the caller only has to return
// kInputError, because the message is already printed.
bool LoadOrSay(const std::string& path, MixInSound& sound, std::ostream& err) {
  const Status loaded = sound.LoadWav(path);
  if (loaded) return true;
  SayNotLoaded(path, loaded.Reason(), err);
  return false;
}

// Returning a bool lets each command turn the write into its exit status in one expression: 0 or
// kInputError.
bool WriteOrSay(const std::string& path, const std::vector<int16_t>& samples, std::ostream& err) {
  const Status written = WriteWav(path, samples);
  if (written) return true;
  err << "cannot write " << path << ": " << written.Reason() << "\n";
  return false;
}

// Positionals and the -o output, checked for count.
bool InOut(const Args& args, const char* command, std::string& in, std::string& outPath, std::ostream& err) {
  // encode and decode-audio share this check: exactly one positional and an -o option, otherwise
  // one usage line named after `command`.
  const auto o = args.Value("-o");
  if (args.Positionals().size() != 1 || !o) {
    err << "usage: olvek-tool " << command << " INPUT -o OUTPUT\n";
    return false;
  }
  in = args.Positionals()[0];
  outPath = *o;
  return true;
}

// A standard tone from the option `name`, or 0 when it is absent.
bool StandardTone(const Args& args, const std::string& name, double& hz, std::ostream& err) {
  // The range 0..1000 only screens the number. The fallback 0 means no tone, and any other value
  // must match a standard tone exactly; a value inside the range that is not in the table is still
  // refused, with the whole table printed.
  if (!args.Number(name, 0, 0, 1000, hz, err)) return false;
  if (hz == 0 || IsStandardCtcssTone(hz)) return true;
  err << name << " " << hz << " is not one of the 50 standard tones:";
  for (double tone : StandardCtcssTones()) err << " " << tone;
  err << "\n";
  return false;
}

// Calls `each` on consecutive spans of `size` samples, the last one shorter when the count does
// not divide evenly: 2500 samples in pieces of 800 give 800, 800, 800, 100. The spans alias
// `samples`, so a callback that writes to its span changes the buffer in place. `size` must be
// above zero, or `at` never advances.
template <typename Each>
void InPieces(std::vector<int16_t>& samples, size_t size, Each each) {
  for (size_t at = 0; at < samples.size(); at += size)
    each(std::span(samples).subspan(at, std::min(size, samples.size() - at)));
}

}  // namespace

// Streams a WAV through one DtmfDecoder and prints each digit when it is reported, with the time
// reached in the file.
int DtmfCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args;
  int gain = 0;
  // An unknown option and a --gain outside 0..31999 take the same exit; without --gain every tone
  // gets 3000.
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
  // The handler runs inside Detect, so SamplesFed counts everything fed up to the reporting block.
  // The time is samples * 1000 / kLineRate in integer arithmetic: 12000 samples at 8000 Hz print
  // 1500.
  decoder.SetDigitHandler([&](char digit) {
    out << digit << " " << decoder.SamplesFed() * 1000 / kLineRate << "\n";
  });
  // One gain for every tone; `levels` starts zeroed and the same object is passed to every Detect
  // call.
  DtmfGains gains;
  gains.fill(gain);
  DtmfLevels levels{};
  // Block by block: the decoder's blocks run on across them, so their size
  // changes nothing it reports, and the file is never held whole.
  std::vector<int16_t> block(kDtmfReadSamples);
  for (;;) {
    // Read stores at most block.size() samples and returns the count. Only that many go to the
    // decoder, so samples left from an earlier, longer read are never decoded again.
    auto read = wav.Value().Read(block);
    if (!read) {
      err << "cannot read " << path << ": " << read.Reason() << "\n";
      return kInputError;
    }
    // A read of zero samples is the end of the file. A read error instead returns kInputError,
    // even after digits were already printed.
    if (read.Value() == 0) break;
    decoder.Detect(std::span(block.data(), read.Value()), gains, levels);
  }
  return 0;
}

int MorseCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  int wpm = 0, freq = 0, volume = 0;
  // All three ranges are checked before the positional and -o, so a bad value is reported even
  // when the usage is also wrong.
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
  // The text is rendered and written in one go; only a failed write gives kInputError.
  return WriteOrSay(*o, morse.MakeMorse(args.Positionals()[0])->samples, err) ? 0 : kInputError;
}

int EncodeCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  std::string in, outPath;
  if (!args.Parse(argv, {"-o"}, err) || !InOut(args, "encode", in, outPath, err)) return kUsageError;
  MixInSound sound;
  if (!LoadOrSay(in, sound, err)) return kInputError;

  // The open is not checked here. A failed open leaves `file` false, the loop body never runs, and
  // the check after close reports it.
  std::ofstream file(outPath, std::ios::binary);
  const auto& s = sound.samples;
  // Stops at the first failed write. An input with no samples writes an empty output file.
  for (size_t at = 0; at < s.size() && file; at += kPacketSamples) {
    // The copy takes only the samples that remain, so the last packet is zero-filled. Decoding the
    // output therefore gives back a WAV rounded up to whole packets.
    std::vector<int16_t> block(kPacketSamples, 0);  // a short last packet is padded with silence
    std::copy(s.begin() + at, s.begin() + std::min(s.size(), at + kPacketSamples), block.begin());
    SoundPacket packet(std::move(block));
    packet.Encode();
    // Payloads are written back to back with no framing; decode-audio relies on this to split its
    // input by size alone.
    file.write(reinterpret_cast<const char*>(packet.payload.data()), packet.payload.size());
  }
  file.close();
  // Checked after close, so an error while flushing the last buffered bytes also counts as a
  // failed write.
  if (!file) {
    err << "cannot write " << outPath << ": " << std::strerror(errno) << "\n";
    return kInputError;
  }
  return 0;
}

// Reverses encode: it splits the input into fixed-size payloads, decodes each to kPacketSamples
// samples and writes the joined result as a WAV.
int DecodeAudioCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  Args args;
  std::string in, outPath;
  if (!args.Parse(argv, {"-o"}, err) || !InOut(args, "decode-audio", in, outPath, err)) return kUsageError;
  std::ifstream file(in, std::ios::binary);
  if (!file) {
    err << "cannot open " << in << ": " << std::strerror(errno) << "\n";
    return kInputError;
  }
  // The whole input is read into memory before any decoding.
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // Without framing, a length that is not a multiple of kSoundPayloadBytes cannot be split. An
  // empty file passes the check and gives a WAV with no samples.
  if (bytes.size() % kSoundPayloadBytes != 0) {
    err << in << " is " << bytes.size() << " bytes, not a whole number of " << kSoundPayloadBytes
        << "-byte sound payloads\n";
    return kInputError;
  }
  std::vector<int16_t> samples;
  // Every payload decodes to exactly kPacketSamples samples, so the final size is known before the
  // loop.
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

int CtcssCommand(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Args args;
  double hz = 0;
  if (!args.Parse(argv, {"--hz"}, err) || !StandardTone(args, "--hz", hz, err)) return kUsageError;
  if (args.Positionals().size() != 1) {
    err << "usage: olvek-tool ctcss FILE.wav [--hz F]\n";
    return kUsageError;
  }
  MixInSound sound;
  if (!LoadOrSay(args.Positionals()[0], sound, err)) return kInputError;

  // With --hz the decoder is built for that one tone; without it, the default constructor is used,
  // which the usage text describes as finding any standard tone.
  CtcssDecoder decoder = hz > 0 ? CtcssDecoder(hz) : CtcssDecoder();
  // A tenth of a second of samples per report line.
  constexpr size_t kReportSamples = kLineRate / 10;
  out << std::fixed << std::setprecision(1);
  InPieces(sound.samples, kReportSamples, [&](std::span<const int16_t> piece) {
    decoder.Feed(piece);
    // The time printed is the total number of samples fed so far. At 8000 Hz the lines read 100,
    // 200 and so on; a final piece of 300 samples after 800 full ones prints 37.
    out << decoder.SamplesFed() * 1000 / kLineRate << " ";
    if (decoder.Found())
      out << decoder.Tone() << " Hz " << decoder.LevelDbfs() << " dBFS\n";
    else
      out << "none\n";
  });
  return 0;
}

int ConditionCommand(const std::vector<std::string>& argv, std::ostream&, std::ostream& err) {
  const char* usage =
      "usage: olvek-tool condition IN.wav OUT.wav --rx [--high-pass] [--deemphasis] [--agc]\n"
      "       olvek-tool condition IN.wav OUT.wav --tx [--preemphasis] [--limit DBFS] [--ctcss HZ]"
      " [--ctcss-level DBFS]\n";
  Args args;
  TxConditioningSettings tx;
  double toneHz = 0;
  // The tx limit and tone level are read into `tx` directly, whichever direction is chosen. The
  // fallback for --limit, 0, is also the top of its range.
  if (!args.Parse(argv, {"--limit", "--ctcss", "--ctcss-level"}, err,
                  {"--rx", "--tx", "--high-pass", "--deemphasis", "--agc", "--preemphasis"}) ||
      !args.Int("--limit", 0, TxConditioningSettings::kLowestLimitDbfs, 0, tx.limitDbfs, err) ||
      !StandardTone(args, "--ctcss", toneHz, err) ||
      !args.Int("--ctcss-level", TxConditioningSettings::kDefaultToneLevelDbfs,
                TxConditioningSettings::kLowestToneLevelDbfs, TxConditioningSettings::kHighestToneLevelDbfs,
                tx.toneLevelDbfs, err))
    return kUsageError;
  // An option counts as given whenever it appears, even at its default value, so "--rx --limit 0"
  // is still refused below.
  const bool rxStage = args.Has("--high-pass") || args.Has("--deemphasis") || args.Has("--agc");
  const bool txStage = args.Has("--preemphasis") || args.Value("--limit") || args.Value("--ctcss") ||
                       args.Value("--ctcss-level");
  // Requires two positionals, exactly one of --rx and --tx, and no option of the other direction.
  // Any other mix prints both usage lines.
  if (args.Positionals().size() != 2 || args.Has("--rx") == args.Has("--tx") || (args.Has("--rx") && txStage) ||
      (args.Has("--tx") && rxStage)) {
    err << usage;
    return kUsageError;
  }
  MixInSound sound;
  if (!LoadOrSay(args.Positionals()[0], sound, err)) return kInputError;

  // Packets as the gateway has them; a whole file counts as one
  // transmission, so the level control's gate stays open.
  if (args.Has("--rx")) {
    RxConditioningSettings rx;
    rx.highPass = args.Has("--high-pass");
    rx.deemphasis = args.Has("--deemphasis");
    rx.levelControl = args.Has("--agc");
    // The chain keeps its state from packet to packet. Each packet is filtered and then levelled
    // in place, in the file's order.
    RxConditioning chain(rx);
    InPieces(sound.samples, kPacketSamples, [&](std::span<int16_t> packet) {
      chain.Filter(packet);
      chain.Level(packet, true);
    });
  } else {
    tx.preemphasis = args.Has("--preemphasis");
    tx.toneHz = toneHz;
    // Built with the preemphasis, limit, tone and tone level from the options, at the line rate.
    TxConditioning chain(tx, kLineRate);
    InPieces(sound.samples, kPacketSamples, [&](std::span<int16_t> packet) { chain.Process(packet); });
  }
  // The conditioned samples have replaced the loaded ones in place and are written to the second
  // positional.
  return WriteOrSay(args.Positionals()[1], sound.samples, err) ? 0 : kInputError;
}

}  // namespace olvek::tool
