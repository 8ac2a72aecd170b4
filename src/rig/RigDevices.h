// The hardware of one rig, opened once however many of its parts use it:
// the line keyer and the CTS or DSR squelch share their COM port, the CM108
// keyer and its COS squelch the HID node, GPIO keying and squelch the chip,
// CAT keying and DCD squelch one Hamlib link. Each part keeps what it
// holds; a device closes when the last part that holds it is gone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "core/Result.h"

namespace olvek {

class RigDevices {
 public:
  // The device of type Device named `name`, opened by `open` when a part
  // first asks for it; one that could not be opened is not tried again (and
  // not reported again).
  template <typename Device>
  Result<std::shared_ptr<Device>> Shared(const std::string& name,
                                         const std::function<Result<std::shared_ptr<Device>>()>& open) {
    const Key key{std::type_index(typeid(Device)), name};
    auto found = m_Opened.find(key);
    if (found == m_Opened.end()) {
      Result<std::shared_ptr<Device>> opened = open();
      Opened entry;
      if (opened)
        entry.device = opened.Value();
      else
        entry.failure = opened.Failure();
      found = m_Opened.emplace(key, std::move(entry)).first;
    }
    if (!found->second.device) return found->second.failure;
    return std::static_pointer_cast<Device>(found->second.device);
  }

 private:
  using Key = std::pair<std::type_index, std::string>;
  struct Opened {
    std::shared_ptr<void> device;
    Error failure;
  };
  std::map<Key, Opened> m_Opened;
};

}  // namespace olvek
