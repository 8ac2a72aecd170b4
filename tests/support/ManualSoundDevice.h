// A sound device driven by the test: it decides when each buffer completes
// and when the close notice arrives.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/SoundDevice.h"
#include "audio/SoundEngineHost.h"
#include "audio/MixInSound.h"

namespace olvek::test {

class ManualSoundDevice : public SoundDevice {
 public:
  bool Present() override { return present; }
  bool Capabilities() override { return capabilities; }
  FormatAnswer QueryFormat(int rate) override {
    queried.push_back(rate);
    return rates.count(rate) ? FormatAnswer::Supported : FormatAnswer::NotSupported;
  }
  Status Open(int r, SoundDeviceListener* l) override {
    if (failOpen) return Status::Failed("the test refuses the open");
    if (!rates.count(r)) return Status::Failed("no such rate");
    rate = r;
    listener = l;
    open = true;
    closeRequested = false;
    ++opens;
    return {};
  }
  Status Start() override {
    ++starts;
    return failStart ? Status::Failed("the test refuses the start") : Status::Done();
  }
  bool AddBuffer(std::unique_ptr<SoundBuffer> buffer) override {
    if (failAdd) return false;
    queue.push_back(std::move(buffer));
    return true;
  }
  void Close() override { closeRequested = true; }
  void Abort() override {
    queue.clear();
    open = false;
    ++aborts;
  }
  bool IsOpen() const override { return open; }
  std::string Name() const override { return name; }

  // Completes the oldest buffer. A capture buffer is filled from `fill`
  // (repeated or cut to length), recorded in full unless `recorded` says less.
  void Complete(const std::vector<int16_t>& fill = {}, long recorded = -1) {
    auto buffer = std::move(queue.front());
    queue.pop_front();
    if (!fill.empty())
      for (size_t i = 0; i < buffer->samples.size(); ++i) buffer->samples[i] = fill[i % fill.size()];
    buffer->recorded = recorded < 0 ? buffer->samples.size() : static_cast<size_t>(recorded);
    played.push_back(buffer->samples);
    listener->OnBufferDone(std::move(buffer));
  }
  // Delivers the close notice the engine asked for.
  void DeliverClose() {
    closeRequested = false;
    open = false;
    listener->OnDeviceClosed();
  }

  // The device goes away: what it held is gone, and the loss notice follows.
  void Lose(const std::string& reason) {
    queue.clear();
    open = false;
    closeRequested = false;
    listener->OnDeviceLost(reason);
  }

  std::string name = "hw:9";
  bool present = true;
  bool capabilities = true;
  std::set<int> rates = {8000};
  bool failOpen = false;
  bool failStart = false;
  bool failAdd = false;

  std::vector<int> queried;
  int rate = 0;
  int opens = 0;
  int starts = 0;
  int aborts = 0;
  bool open = false;
  bool closeRequested = false;
  SoundDeviceListener* listener = nullptr;
  std::deque<std::unique_ptr<SoundBuffer>> queue;
  std::vector<std::vector<int16_t>> played;  // every buffer completed, in order
};

// The controller's side, recording what the engine asks of it.
class FakeHost : public SoundEngineHost {
 public:
  bool IsOnline() override { return online; }
  bool WantPacket(bool silent) override { return talker ? true : !silent; }
  void Key() override {
    keyed = true;
    ++keys;
  }
  void Unkey() override {
    keyed = false;
    ++unkeys;
  }
  bool IsKeyed() override { return keyed; }
  const MixInSound* ToneWhileKeyed() override { return tone.samples.empty() ? nullptr : &tone; }
  bool SquelchLineInUse() override { return squelchLine; }
  void VoxHeard(bool open) override {
    if (vox.empty() || vox.back() != open) vox.push_back(open);
  }
  bool QuietMode() override { return quiet; }
  void SetLampColour(int r, int g, int b) override { lamp = {r, g, b}; }
  void Log(const std::string& line) override { logged.push_back(line); }
  void ShowDeviceError(const std::string& text) override { errors.push_back(text); }
  void SoundDeviceLost(const std::string& device, const std::string& reason) override {
    health.push_back("lost " + device + ": " + reason);
  }
  void SoundDeviceBack() override { health.push_back("back"); }

  bool online = true;
  bool talker = false;  // the gateway holds the room: silent packets go too
  bool keyed = false;
  int keys = 0;
  int unkeys = 0;
  MixInSound tone;
  bool squelchLine = false;
  std::vector<bool> vox;  // what VOX heard, each change
  bool quiet = false;
  std::vector<int> lamp;
  std::vector<std::string> logged;
  std::vector<std::string> errors;
  std::vector<std::string> health;  // the losses and returns reported
};

}  // namespace olvek::test
