// The gateway state as the web page's API gives it out.
#pragma once

#include <QJsonObject>

#include "gateway/GatewayState.h"
#include "web/ActivityLog.h"

namespace olvek {

QJsonObject StatusJson(const GatewayStatus& status, const ActivityLog& activity);

}  // namespace olvek
