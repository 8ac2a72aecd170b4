#include "session/NameLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>

#include <memory>
#include <optional>
#include <mutex>
#include <thread>

namespace olvek {
namespace {

// What the lookup thread hands back; shared, so that a thread that
// outlives its caller writes into memory that is still there.
struct LookupResult {
  StopFlag done;
  std::mutex lock;
  std::optional<Result<in_addr>> answer;
};

}  // namespace

Result<in_addr> SystemLookup(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    if (found) ::freeaddrinfo(found);
    return Error{rc, "cannot resolve " + host + ": " + ::gai_strerror(rc)};
  }
  const in_addr address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return address;
}

Result<in_addr> ResolveHost(const std::string& host, const NameLookup& lookup, const StopFlag& stop) {
  in_addr dotted{};
  if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) return dotted;
  auto result = std::make_shared<LookupResult>();
  std::thread([result, host, lookup = lookup ? lookup : NameLookup(SystemLookup)] {
    Result<in_addr> answer = lookup(host);
    {
      std::lock_guard<std::mutex> guard(result->lock);
      result->answer.emplace(std::move(answer));
    }
    result->done.Raise();
  }).detach();
  while (!result->done.IsRaised()) {
    if (stop.IsRaised()) return Error{ECANCELED, "cancelled"};
    pollfd fds[2] = {{result->done.WakeFd(), POLLIN, 0}, {stop.WakeFd(), POLLIN, 0}};
    // Without descriptors (none could be made) the flags are polled.
    const bool waitable = fds[0].fd >= 0 && fds[1].fd >= 0;
    ::poll(waitable ? fds : nullptr, waitable ? 2 : 0, waitable ? -1 : 20);
  }
  std::lock_guard<std::mutex> guard(result->lock);
  return *result->answer;
}

}  // namespace olvek
