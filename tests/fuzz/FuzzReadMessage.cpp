// Feeds arbitrary bytes to the reader as a server's stream: it must end
// cleanly on anything, never crash, leak or allocate from a hostile length.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/Msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  olvek::MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
  int error = -1;
  while (auto msg = olvek::ReadMessage(source, error)) {
    (void)msg->Describe();
  }
  return 0;
}
