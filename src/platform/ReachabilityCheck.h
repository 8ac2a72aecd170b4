// Whether the machine reaches the internet: one request to a test address.
// The gateway sees only this; the network library stays behind it.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace olvek {

class ReachabilityCheck {
 public:
  using Done = std::function<void(bool reachable)>;

  virtual ~ReachabilityCheck() = default;
  // Checks `url` without blocking. `done` runs once, later, on the thread
  // that started the check, unless the check is cancelled first; starting
  // another check cancels the one in flight.
  virtual void Start(const std::string& url, Done done) = 0;
  // Drops the check in flight, if any: its `done` never runs.
  virtual void Cancel() = 0;
};

using ReachabilityFactory = std::function<std::unique_ptr<ReachabilityCheck>()>;

}  // namespace olvek
