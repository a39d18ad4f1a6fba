/*
 * Builds the icon from compiled-in XPM data; QPixmap needs an existing QGuiApplication.
 */
#include "console/morvane_icon.h"

#include <QPixmap>

#include "console/morvane_icon.xpm"

namespace morvane {

QIcon MorvaneIcon() { return QIcon(QPixmap(kMorvaneIconXpm)); }

}  // namespace morvane
