// The program's own icon, drawn in several sizes (packaging/icons), for the
// window and the task bar.
#pragma once

#include <QIcon>

namespace olvek {

// Every size drawn for the icon; a size asked for that was not drawn is
// scaled down from the next larger one.
QIcon AppIcon();

}  // namespace olvek
