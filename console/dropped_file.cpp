/*
 * Searches a drop's URLs in order for one that names a local file, skipping the others; a null
 * drop counts as empty.
 */
#include "console/dropped_file.h"

#include <QMimeData>
#include <QUrl>

namespace morvane {

bool HasDroppedFile(const QMimeData* data) { return !FirstDroppedFile(data).isEmpty(); }

QString FirstDroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace morvane
