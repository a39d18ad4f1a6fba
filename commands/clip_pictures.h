// The three animation clips of the progress dialog, drawn frame by frame: the device and a
// PC with a file flying between them for transfers, the device alone with files flying in
// and out for every other command. 16 colours on a transparent background.
#pragma once

#include <QSize>

class QPainter;

namespace q417 {

enum ClipId : int {
  kNoClip = 0,
  kClipUpload = 125,    // from the PC to the device
  kClipDownload = 126,  // from the device to the PC
  kClipDevice = 127,    // every other command
};

struct ClipInfo {
  ClipId id = kNoClip;
  int frames = 0;
  QSize frameSize;
};

constexpr int kClipFramesPerSecond = 11;

// The clip's length and frame size; nullptr for an id that is no clip.
const ClipInfo* FindClip(int id);

// Draws frame `frame` (0 to frames - 1) of the clip with its top left corner at the
// painter's origin, leaving the background untouched.
void PaintClipFrame(QPainter& painter, const ClipInfo& clip, int frame);

}  // namespace q417
