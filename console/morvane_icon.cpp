#include "console/morvane_icon.h"

#include <QPixmap>

#include "console/morvane_icon.xpm"

QIcon MorvaneIcon() { return QIcon(QPixmap(kMorvaneIconXpm)); }
