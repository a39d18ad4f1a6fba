/*
 * Steps a frame number through the open clip on a timer and paints that frame centred. Open leaves
 * the clip still, so Play must come after it.
 */
#include "commands/animation_clip.h"

#include <QPainter>
#include <algorithm>

namespace q417 {

AnimationClip::AnimationClip(QWidget* parent) : QWidget(parent) {
  m_timer.setTimerType(Qt::PreciseTimer);
  m_timer.setInterval(kFrameIntervalMs);
  connect(&m_timer, &QTimer::timeout, this, &AnimationClip::Advance);
}

void AnimationClip::Open(int id) {
  m_timer.stop();
  m_clip = FindClip(id);
  m_startFrame = 0;
  m_frame = 0;
  update();
  emit clipChanged(Clip());
}

void AnimationClip::Play(int from) {
  if (!m_clip) return;
  // A start of 40 in a 26-frame clip becomes 25, and that frame then repeats alone.
  m_startFrame = std::clamp(from, 0, m_clip->frames - 1);
  m_frame = m_startFrame;
  m_timer.start();
  update();
}

void AnimationClip::Close() {
  // Read before m_clip is cleared, so closing again emits nothing.
  const bool wasOpen = m_clip != nullptr;
  m_timer.stop();
  m_clip = nullptr;
  m_startFrame = 0;
  m_frame = 0;
  update();
  if (wasOpen) emit clipChanged(kNoClip);
}

void AnimationClip::Advance() {
  if (!m_clip) return;
  // Wraps to the start frame, not 0: from 10, a 26-frame clip runs 10 to 25, then 10 again.
  m_frame = m_frame + 1 < m_clip->frames ? m_frame + 1 : m_startFrame;
  update();
}

void AnimationClip::paintEvent(QPaintEvent*) {
  if (!m_clip) return;
  QPainter painter(this);
  const QSize size = m_clip->frameSize;
  painter.translate(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2));
  PaintClipFrame(painter, *m_clip, m_frame);
}

}  // namespace q417
