// Feeds arbitrary bytes to the reader as a server's stream: it must end
// cleanly on anything, never crash, leak or allocate from a hostile length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/Msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  olvek::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  // Messages are read until one fails, at the latest at the end of the input.
  for (auto read = olvek::ReadMessage(source); read; read = olvek::ReadMessage(source))
    (void)read.Value()->Describe();
  return 0;
}
