#include "session/NameLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

#include <memory>
#include <mutex>
#include <thread>

namespace olvek {
namespace {

// What the lookup thread hands back; shared, so that a thread that
// outlives its caller writes into memory that is still there.
struct LookupResult {
  StopFlag done;
  std::mutex lock;
  bool found = false;
  in_addr address{};
  std::string reason;
};

}  // namespace

bool SystemLookup(const std::string& host, in_addr& address, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    if (found) ::freeaddrinfo(found);
    reason = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return false;
  }
  address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return true;
}

bool ResolveHost(const std::string& host, const NameLookup& lookup, const StopFlag& stop, in_addr& address,
                 std::string& reason) {
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  auto result = std::make_shared<LookupResult>();
  std::thread([result, host, lookup = lookup ? lookup : NameLookup(SystemLookup)] {
    in_addr found{};
    std::string why;
    const bool ok = lookup(host, found, why);
    {
      std::lock_guard<std::mutex> guard(result->lock);
      result->found = ok;
      result->address = found;
      result->reason = why;
    }
    result->done.Raise();
  }).detach();
  while (!result->done.IsRaised()) {
    if (stop.IsRaised()) {
      reason = "cancelled";
      return false;
    }
    pollfd fds[2] = {{result->done.WakeFd(), POLLIN, 0}, {stop.WakeFd(), POLLIN, 0}};
    // Without descriptors (none could be made) the flags are polled.
    const bool waitable = fds[0].fd >= 0 && fds[1].fd >= 0;
    ::poll(waitable ? fds : nullptr, waitable ? 2 : 0, waitable ? -1 : 20);
  }
  std::lock_guard<std::mutex> guard(result->lock);
  address = result->address;
  reason = result->reason;
  return result->found;
}

}  // namespace olvek
