// Turning a server's host name into an IPv4 address without ever holding
// up the caller: the system's resolver cannot be interrupted, so it runs on
// a thread of its own that nobody waits for once the answer is no longer
// wanted.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <string>

#include "core/Result.h"
#include "core/StopFlag.h"

namespace olvek {

// Looks `host` up, blocking.
using NameLookup = std::function<Result<in_addr>(const std::string& host)>;

// The system's resolver (getaddrinfo), first IPv4 address.
Result<in_addr> SystemLookup(const std::string& host);

// A dotted IPv4 address is taken as it is; a name is looked up with
// `lookup` (the system's when empty) on a detached thread, and the wait for
// it ends as soon as `stop` is raised ("cancelled", ECANCELED).
Result<in_addr> ResolveHost(const std::string& host, const NameLookup& lookup, const StopFlag& stop);

}  // namespace olvek
