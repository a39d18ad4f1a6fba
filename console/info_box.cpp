/*
 * Fills a box request with just caption and text, so its defaults give a single OK button, no icon
 * and no beep.
 */
#include "console/info_box.h"

#include "console/app_identity.h"
#include "console/message_box.h"

namespace morvane {

void ShowInfoBox(QWidget* owner, const QString& text, const QString& caption) {
  MessageBoxRequest request;
  request.caption = caption.isEmpty() ? QString::fromLatin1(kApplicationName) : caption;
  request.text = text;
  MessageBoxes::Show(owner, request);
}

}  // namespace morvane
