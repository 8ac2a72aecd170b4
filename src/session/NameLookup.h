// Turning a server's host name into an IPv4 address without ever holding
// up the caller: the system's resolver cannot be interrupted, so it runs on
// a thread of its own that nobody waits for once the answer is no longer
// wanted.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <string>

#include "core/StopFlag.h"

namespace olvek {

// Looks `host` up, blocking; false with `reason` when it cannot.
using NameLookup = std::function<bool(const std::string& host, in_addr& address, std::string& reason)>;

// The system's resolver (getaddrinfo), first IPv4 address.
bool SystemLookup(const std::string& host, in_addr& address, std::string& reason);

// A dotted IPv4 address is taken as it is; a name is looked up with
// `lookup` (the system's when empty) on a detached thread, and the wait for
// it ends as soon as `stop` is raised (false, reason "cancelled").
bool ResolveHost(const std::string& host, const NameLookup& lookup, const StopFlag& stop, in_addr& address,
                 std::string& reason);

}  // namespace olvek
