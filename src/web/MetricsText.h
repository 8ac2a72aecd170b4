// The gateway state as Prometheus scrapes it: the text exposition format,
// version 0.0.4, one family of samples for each thing watched.
#pragma once

#include <string>

#include "gateway/GatewayState.h"

namespace olvek {

inline constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

std::string MetricsText(const GatewayStatus& status);

}  // namespace olvek
