// Feeds arbitrary bytes to the reader as a server's stream: it must end
// cleanly on anything, never crash, leak or allocate from a hostile length.
// The session's reader, which reads each message over the last one of its
// command, must make of every message exactly what a fresh read makes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/Msg.h"

namespace {

// The same outcome: both failed with the same code, or both read a message
// that describes and writes itself the same.
bool Same(const olvek::Result<std::unique_ptr<olvek::Msg>>& fresh, const olvek::Result<olvek::Msg*>& reused) {
  if (fresh.Ok() != reused.Ok()) return false;
  if (!fresh) return fresh.Failure().code == reused.Failure().code;
  const olvek::Msg& a = *fresh.Value();
  const olvek::Msg& b = *reused.Value();
  if (a.Command() != b.Command() || a.Describe() != b.Describe()) return false;
  const auto bytesA = olvek::Encode(a);
  const auto bytesB = olvek::Encode(b);
  if (bytesA.Ok() != bytesB.Ok()) return false;
  return !bytesA || bytesA.Value() == bytesB.Value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  olvek::MemorySource freshSource(bytes);
  olvek::MemorySource reusedSource(bytes);
  olvek::MessageReader reader(reusedSource);
  // Messages are read until one fails, at the latest at the end of the input.
  for (;;) {
    auto fresh = olvek::ReadMessage(freshSource);
    auto reused = reader.Next();
    if (!Same(fresh, reused)) __builtin_trap();
    if (!fresh) break;
  }
  return 0;
}
