// The settings file at sizes no operator writes but a mistake or a hostile
// file can: reading and writing must stay linear in the number of lines.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <string_view>

#include "gateway/SettingsStore.h"
#include "platform/IniFile.h"
#include "support/TempDir.h"

namespace {

using namespace olvek;

constexpr const char* kPresetFields[] = {"Name", "Pass", "Room", "Server", "Port"};

std::string PresetKey(int index, const char* field) {
  std::string key(1, 'P');
  key += std::to_string(index);
  return key += field;
}

// nPreset and all five keys of every preset: 5 * count preset keys.
std::string PresetFile(int count) {
  std::string text = "[OLVEK_CLIENT]\nnPreset=" + std::to_string(count) + "\n";
  for (int i = 0; i < count; ++i) {
    for (const char* field : kPresetFields) {
      text += PresetKey(i, field);
      text += field == std::string_view("Port") ? "=10024" : "=text of " + std::to_string(i);
      text += '\n';
    }
  }
  return text;
}

void BM_LoadSettings_100000PresetKeys(benchmark::State& state) {
  test::TempDir temp("olvek-bench-settings");
  const std::string path = temp.File("olvek.ini");
  std::ofstream(path) << PresetFile(20000);
  SettingsStore store(path);
  for (auto _ : state) {
    MainSettings settings = DefaultMainSettings();
    benchmark::DoNotOptimize(store.LoadMainSettings(settings));
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_LoadSettings_100000PresetKeys)->Unit(benchmark::kMillisecond);

// Every one of the keys looked up once: what a load without a bound on the
// counts would do.
void BM_IniFileLookUpEveryKey_100000PresetKeys(benchmark::State& state) {
  const std::string text = PresetFile(20000);
  for (auto _ : state) {
    IniFile file;
    file.Parse(text);
    size_t found = 0;
    for (int i = 0; i < 20000; ++i)
      for (const char* field : kPresetFields) found += file.Value("OLVEK_CLIENT", PresetKey(i, field)).has_value();
    if (found != 100000) state.SkipWithError("a key was not found");
  }
}
BENCHMARK(BM_IniFileLookUpEveryKey_100000PresetKeys)->Unit(benchmark::kMillisecond);

// Saved over the file of the previous save with one key changed, as at a
// stop after the operator ticked a box: the whole file is read, changed
// and written.
void BM_SaveSettings_20000Presets(benchmark::State& state) {
  test::TempDir temp("olvek-bench-settings");
  SettingsStore store(temp.File("olvek.ini"));
  MainSettings settings = DefaultMainSettings();
  settings.presets.resize(20000);
  for (size_t i = 0; i < settings.presets.size(); ++i) {
    settings.presets[i].name = "Preset " + std::to_string(i);
    settings.presets[i].server = "host" + std::to_string(i) + ".example";
    settings.presets[i].room = "ROOM" + std::to_string(i);
    settings.presets[i].port = 10024;
  }
  if (!store.SaveMainSettings(settings)) state.SkipWithError("cannot save");
  for (auto _ : state) {
    settings.reconnect ^= 1;
    if (!store.SaveMainSettings(settings)) state.SkipWithError("cannot save");
  }
}
BENCHMARK(BM_SaveSettings_20000Presets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
