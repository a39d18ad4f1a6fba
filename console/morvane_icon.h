// The program's icon: the main dialog's window icon and the picture of the About box.
#pragma once

#include <QIcon>

namespace morvane {

QIcon MorvaneIcon();

}  // namespace morvane
