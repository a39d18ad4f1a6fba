/*
 * Builds an icon from compiled-in XPM data; QPixmap needs the application object to exist first.
 */
#include "shell/morvane_icon.h"

#include <QPixmap>

#include "shell/morvane_icon.xpm"

QIcon MorvaneIcon() { return QIcon(QPixmap(kMorvaneIconXpm)); }
