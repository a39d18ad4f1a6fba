// The animation control of the progress dialog: plays one clip, centred, on a transparent
// background, at 11 frames per second from a start frame to the last one, over and over.
#pragma once

#include <QTimer>
#include <QWidget>

#include "commands/clip_pictures.h"

namespace q417 {

class AnimationClip : public QWidget {
  Q_OBJECT
  // Readable by name, so a test that only finds the widget can see what plays.
  Q_PROPERTY(int clip READ Clip)
  Q_PROPERTY(int startFrame READ StartFrame)
  Q_PROPERTY(int frame READ Frame)
  Q_PROPERTY(bool playing READ Playing)

 public:
  static constexpr int kFrameIntervalMs = (1000 + kClipFramesPerSecond / 2) / kClipFramesPerSecond;

  explicit AnimationClip(QWidget* parent = nullptr);

  // Opens clip id and shows its first frame; kNoClip (or an unknown id) closes.
  void Open(int id);
  // Plays the open clip from `from` to its last frame in an endless loop.
  void Play(int from);
  // Stops and shows nothing.
  void Close();
  // One frame on; the playing timer calls it.
  void Advance();

  int Clip() const { return m_clip ? m_clip->id : kNoClip; }
  int StartFrame() const { return m_startFrame; }
  int Frame() const { return m_frame; }
  bool Playing() const { return m_timer.isActive(); }

 signals:
  // The open clip changed (kNoClip: closed).
  void clipChanged(int clip);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ClipInfo* m_clip = nullptr;
  int m_startFrame = 0;
  int m_frame = 0;
  QTimer m_timer;
};

}  // namespace q417
