#include "commands/clip_pictures.h"

#include <QPainter>
#include <QPolygon>
#include <cmath>
#include <numbers>

namespace q417 {
namespace {

constexpr ClipInfo kClips[] = {
    {kClipUpload, 26, QSize(215, 33)},
    {kClipDownload, 26, QSize(215, 33)},
    {kClipDevice, 36, QSize(85, 34)},
};

// The 16-colour palette the pictures keep to.
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kTeal = 0xFF008080;
constexpr QRgb kMaroon = 0xFF800000;
constexpr QRgb kGray = 0xFF808080;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kCyan = 0xFF00FFFF;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kWhite = 0xFFFFFFFF;

constexpr QSize kDeviceSize(24, 31);
constexpr QSize kPcSize(40, 31);
constexpr QSize kSheetSize(9, 11);
constexpr int kFlightRise = 12;  // pixels the file rises in the middle of its flight

void Box(QPainter& p, const QRect& r, QRgb fill, QRgb frame) {
  p.setPen(QColor(frame));
  p.setBrush(QColor(fill));
  // QPainter's outline with a one-pixel pen reaches one pixel past the rectangle's width and
  // height, so both shrink by one to make the box cover exactly r.
  p.drawRect(r.adjusted(0, 0, -1, -1));
}

// The handheld: a silver case, its display, a row of keys and the busy lamp.
void PaintDevice(QPainter& p, QPoint at, int frame) {
  Box(p, QRect(at, kDeviceSize), kSilver, kBlack);
  Box(p, QRect(at + QPoint(3, 3), QSize(18, 12)), kTeal, kGray);
  p.fillRect(QRect(at + QPoint(5, 6), QSize(10, 1)), QColor(kCyan));
  p.fillRect(QRect(at + QPoint(5, 9), QSize(7, 1)), QColor(kCyan));
  for (int row = 0; row < 2; ++row)
    for (int key = 0; key < 4; ++key) Box(p, QRect(at + QPoint(3 + key * 5, 18 + row * 5), QSize(3, 3)), kGray, kBlack);
  p.fillRect(QRect(at + QPoint(kDeviceSize.width() - 4, 17), QSize(2, 2)), QColor(frame % 2 ? kRed : kMaroon));
}

// The PC: a monitor on its foot and a keyboard in front of it.
void PaintPc(QPainter& p, QPoint at) {
  Box(p, QRect(at + QPoint(4, 0), QSize(32, 22)), kSilver, kBlack);
  Box(p, QRect(at + QPoint(7, 3), QSize(26, 16)), kNavy, kGray);
  p.fillRect(QRect(at + QPoint(9, 6), QSize(14, 1)), QColor(kWhite));
  p.fillRect(QRect(at + QPoint(9, 9), QSize(18, 1)), QColor(kWhite));
  p.fillRect(QRect(at + QPoint(16, 22), QSize(8, 3)), QColor(kGray));
  Box(p, QRect(at + QPoint(0, 25), QSize(kPcSize.width(), 6)), kSilver, kBlack);
  for (int key = 0; key < 9; ++key) p.fillRect(QRect(at + QPoint(3 + key * 4, 27), QSize(2, 2)), QColor(kGray));
}

// A file: a white sheet with a folded corner and a few lines of text.
void PaintSheet(QPainter& p, QPoint at) {
  const int w = kSheetSize.width();
  const int h = kSheetSize.height();
  const QPolygon outline(
      {at, at + QPoint(w - 4, 0), at + QPoint(w - 1, 3), at + QPoint(w - 1, h - 1), at + QPoint(0, h - 1)});
  p.setPen(QColor(kBlack));
  p.setBrush(QColor(kWhite));
  p.drawPolygon(outline);
  p.drawLine(at + QPoint(w - 4, 0), at + QPoint(w - 4, 3));
  p.drawLine(at + QPoint(w - 4, 3), at + QPoint(w - 1, 3));
  p.setPen(QColor(kBlue));
  for (int line = 0; line < 3; ++line) p.drawLine(at + QPoint(2, 5 + line * 2), at + QPoint(w - 3, 5 + line * 2));
}

// Where a file flying from `from` to `to` is at fraction t (0 to 1) of its flight: a low arc.
QPoint Flight(QPoint from, QPoint to, double t) {
  const double x = from.x() + (to.x() - from.x()) * t;
  // y grows downwards, so the rise is subtracted. The sine is 0 at both ends and 1 at t = 0.5,
  // which leaves the end points exact and lifts the middle by the full 12 pixels.
  const double y = from.y() + (to.y() - from.y()) * t - kFlightRise * std::sin(std::numbers::pi * t);
  return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
}

// Dividing by frames - 1 makes the last frame land on the end point: of 26 frames, frame 25 gives
// 1.0. A clip of one frame stays at 0 instead of dividing by zero.
double Fraction(int frame, int frames) { return frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0; }

void PaintTransfer(QPainter& p, const ClipInfo& clip, int frame, bool toDevice) {
  const int bottom = clip.frameSize.height() - 1;
  const QPoint device(4, bottom - kDeviceSize.height() + 1);
  const QPoint pc(clip.frameSize.width() - kPcSize.width() - 4, bottom - kPcSize.height() + 1);
  // The cable between them.
  p.setPen(QPen(QColor(kGray), 1, Qt::DashLine));
  p.drawLine(device.x() + kDeviceSize.width(), bottom - 2, pc.x(), bottom - 2);
  PaintDevice(p, device, frame);
  PaintPc(p, pc);
  // For a frame 33 high, bottom is 32 and this gives 13. The arc's top is then at 1, so the sheet
  // stays inside the picture; a larger kFlightRise needs room here.
  const int flightY = bottom - kSheetSize.height() - 8;
  const QPoint atDevice(device.x() + kDeviceSize.width() + 3, flightY);
  const QPoint atPc(pc.x() - kSheetSize.width() - 3, flightY);
  const double t = Fraction(frame, clip.frames);
  PaintSheet(p, toDevice ? Flight(atPc, atDevice, t) : Flight(atDevice, atPc, t));
}

void PaintDeviceAlone(QPainter& p, const ClipInfo& clip, int frame) {
  const int bottom = clip.frameSize.height() - 1;
  const QPoint device((clip.frameSize.width() - kDeviceSize.width()) / 2, bottom - kDeviceSize.height() + 1);
  PaintDevice(p, device, frame);
  const int flightY = bottom - kSheetSize.height() - 6;
  const QPoint leftEdge(0, flightY);
  // The sheet ends two pixels inside the device's edge: at width 85 the device starts at 30 and
  // the sheet at 23, covering 23 to 31.
  const QPoint intoDevice(device.x() - kSheetSize.width() + 2, flightY);
  const QPoint outOfDevice(device.x() + kDeviceSize.width() - 2, flightY);
  const QPoint rightEdge(clip.frameSize.width() - kSheetSize.width(), flightY);
  // One file comes in from the left while another leaves to the right, half a clip apart.
  PaintSheet(p, Flight(leftEdge, intoDevice, Fraction(frame, clip.frames)));
  // The remainder keeps the shifted frame within the clip: of 36 frames, frame 17 becomes 35, at
  // the right edge, and frame 18 becomes 0, back at the device.
  PaintSheet(p, Flight(outOfDevice, rightEdge, Fraction((frame + clip.frames / 2) % clip.frames, clip.frames)));
}

}  // namespace

// The result points into the static table, so callers may keep it and must not free it. An id
// without an entry gives null.
const ClipInfo* FindClip(int id) {
  for (const ClipInfo& clip : kClips)
    if (clip.id == id) return &clip;
  return nullptr;
}

void PaintClipFrame(QPainter& painter, const ClipInfo& clip, int frame) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The clip rectangle is in the painter's current coordinates, so a caller moves the origin first
  // to place the picture. save and restore keep this clip and the pens and brushes set below from
  // reaching the caller's later drawing.
  painter.setClipRect(QRect(QPoint(0, 0), clip.frameSize));
  switch (clip.id) {
    case kClipUpload:
      PaintTransfer(painter, clip, frame, true);
      break;
    case kClipDownload:
      PaintTransfer(painter, clip, frame, false);
      break;
    case kClipDevice:
      PaintDeviceAlone(painter, clip, frame);
      break;
    case kNoClip:
      break;
  }
  painter.restore();
}

}  // namespace q417
