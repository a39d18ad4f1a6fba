// The plain OK box the executors report with.
#pragma once

#include <QString>

class QWidget;

namespace morvane {

// caption empty: the application's name.
void ShowInfoBox(QWidget* owner, const QString& text, const QString& caption = {});

}  // namespace morvane
