// Cost per 120 ms packet of each audio step, beside the floor of raw libgsm
// (six gsm_encode calls on one reused state).
#include <benchmark/benchmark.h>

#include <gsm/gsm.h>

#include <chrono>
#include <cmath>
#include <ctime>

#include "audio/Conditioning.h"
#include "audio/CtcssDecoder.h"
#include "audio/DtmfDecoder.h"
#include "audio/Morse.h"
#include "audio/SoundPacket.h"

namespace {

using namespace olvek;

std::vector<int16_t> Speechy(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(8000 * std::sin(0.07 * i) + 3000 * std::sin(0.31 * i) + (i * 7919 % 512) - 256);
  return s;
}

void BM_GsmFloor_SixFramesReusedState(benchmark::State& state) {
  const auto samples = Speechy(960);
  gsm g = gsm_create();
  gsm_byte out[198];
  gsm_signal block[960];
  for (auto _ : state) {
    std::copy(samples.begin(), samples.end(), block);
    for (int k = 0; k < 6; ++k) gsm_encode(g, block + 160 * k, out + 33 * k);
    benchmark::DoNotOptimize(out);
  }
  gsm_destroy(g);
}

void BM_PacketEncode(benchmark::State& state) {
  const auto samples = Speechy(960);
  for (auto _ : state) {
    state.PauseTiming();
    SoundPacket packet(samples);
    state.ResumeTiming();
    packet.Encode();
    benchmark::DoNotOptimize(packet.payload);
  }
}

void BM_PacketDecode(benchmark::State& state) {
  SoundPacket coded(Speechy(960));
  coded.Encode();
  SoundPacket packet(coded.payload);
  for (auto _ : state) {
    packet.Decode();
    benchmark::DoNotOptimize(packet.samples.data());
  }
}

void BM_DetectDtmf(benchmark::State& state) {
  DtmfDecoder decoder;
  DtmfGains gains;
  gains.fill(3000);
  DtmfLevels levels{};
  SoundPacket packet(Speechy(960));
  for (auto _ : state) {
    decoder.DetectDtmf(packet, gains, levels);
    benchmark::DoNotOptimize(levels);
  }
}

void BM_ConvertTo8k(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const auto samples = Speechy(static_cast<size_t>(rate) * 960 / 8000);
  for (auto _ : state) {
    state.PauseTiming();
    SoundPacket packet(samples);
    state.ResumeTiming();
    packet.ConvertTo8k(rate);
    benchmark::DoNotOptimize(packet.samples.data());
  }
}

void BM_ConvertFrom8k(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const auto samples = Speechy(960);
  for (auto _ : state) {
    state.PauseTiming();
    SoundPacket packet(samples);
    state.ResumeTiming();
    packet.ConvertFrom8k(rate);
    benchmark::DoNotOptimize(packet.samples.data());
  }
}

void BM_MakeMorse_TenCharacterId(benchmark::State& state) {
  Morse morse;
  morse.Setup(650, 18, 5000);
  for (auto _ : state) {
    auto sound = morse.MakeMorse("DB0XYZ/R 1");
    benchmark::DoNotOptimize(sound->samples.data());
  }
}

// The whole receive chain (tone squelch decoder, high-pass, de-emphasis,
// level control and limiter) on one packet, timed beside the GSM encode of
// the same packet; "chain/encode" is the ratio (the goal: 0.25 or less).
void BM_ReceiveChainBesideEncode(benchmark::State& state) {
  auto samples = Speechy(960);
  for (size_t i = 0; i < samples.size(); ++i)  // the tone under it, as a repeater sends it
    samples[i] = static_cast<int16_t>(samples[i] + 1600 * std::sin(2 * M_PI * 88.5 * i / 8000));
  RxConditioningSettings settings;
  settings.highPass = settings.deemphasis = settings.levelControl = true;
  RxConditioning chain(settings);
  CtcssDecoder toneSquelch(88.5);  // as the tone squelch hears the packet
  // This thread's processor time, so that other work on a busy machine does
  // not count against either side; read once per batch, as reading it costs.
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  constexpr int kBatch = 16;
  std::vector<SoundPacket> packets(kBatch);
  std::chrono::nanoseconds inChain{}, inEncode{};
  for (auto _ : state) {
    for (auto& packet : packets) packet.samples = samples;
    const auto start = now();
    for (auto& packet : packets) {
      toneSquelch.Feed(packet.samples);
      chain.Filter(packet.samples);
      chain.Level(packet.samples, true);
    }
    const auto filtered = now();
    for (auto& packet : packets) packet.Encode();
    const auto encoded = now();
    benchmark::DoNotOptimize(packets.back().payload);
    inChain += filtered - start;
    inEncode += encoded - filtered;
  }
  const double packetsRun = static_cast<double>(state.iterations()) * kBatch;
  const double chainUs = std::chrono::duration<double, std::micro>(inChain).count() / packetsRun;
  const double encodeUs = std::chrono::duration<double, std::micro>(inEncode).count() / packetsRun;
  state.counters["chain_us"] = chainUs;
  state.counters["encode_us"] = encodeUs;
  state.counters["chain/encode"] = chainUs / encodeUs;
}

BENCHMARK(BM_GsmFloor_SixFramesReusedState);
BENCHMARK(BM_ReceiveChainBesideEncode);
BENCHMARK(BM_PacketEncode);
BENCHMARK(BM_PacketDecode);
BENCHMARK(BM_DetectDtmf);
BENCHMARK(BM_ConvertTo8k)->Arg(11025)->Arg(22050);
BENCHMARK(BM_ConvertFrom8k)->Arg(22050);
BENCHMARK(BM_MakeMorse_TenCharacterId);

}  // namespace

BENCHMARK_MAIN();
