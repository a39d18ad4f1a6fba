// What a template dialog's controls look like here, applied once its controls stand as they
// will be shown: texts that fit their controls (text_room.h) and group boxes whose frame line
// runs through the middle of the title, as the templates were drawn, so that an edit or a
// list placed just under a title clears the frame.
#pragma once

class QWidget;

namespace q417 {

void ApplyTemplateLook(QWidget& dialog);

}  // namespace q417
