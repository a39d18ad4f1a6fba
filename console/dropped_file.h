// The first local file of a drop, as the drop handlers take it.
#pragma once

#include <QString>

class QMimeData;

namespace morvane {

// True when the drop carries at least one local file.
bool HasDroppedFile(const QMimeData* data);
// The first local file's whole path; empty when there is none. It is never cut: a cut path
// names another file or none (a path too long for the buffer is refused where it is stored).
QString FirstDroppedFile(const QMimeData* data);

}  // namespace morvane
