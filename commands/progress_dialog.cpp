#include "commands/progress_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <algorithm>

#include "commands/animation_clip.h"
#include "commands/input_block.h"
#include "commands/operation_texts.h"
#include "commands/progress_steps.h"
#include "platform/dialog_template.h"

namespace q417 {
namespace {

constexpr char kCaption[] = "Communicate with Vantrel";
constexpr char kCancelText[] = "CANCEL";

// The dialog's template, in dialog units: the window's place beside its owner, its client
// size, and one rectangle per control.
struct UnitRect {
  int x, y, width, height;
};
constexpr UnitRect kWindow = {22, 17, 191, 75};
constexpr UnitRect kClipRect = {5, 5, 169, 36};
constexpr UnitRect kBarRect = {11, 43, 157, 9};
constexpr UnitRect kUpperRect = {11, 45, 128, 9};  // shares its place with the bar
constexpr UnitRect kLowerRect = {10, 57, 128, 10};
constexpr UnitRect kCancelRect = {145, 55, 40, 14};

QRect Pixels(const DialogUnits& units, const UnitRect& r) { return units.Rect(r.x, r.y, r.width, r.height); }

// Caption and system menu with its close box; no help or resize.
constexpr Qt::WindowFlags kFrameHints =
    Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The input a disabled dialog refuses; Escape is not among it (it cancels, below).
bool IsRefusedInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      return true;
    case QEvent::KeyPress:
      return static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Escape;
    default:
      return false;
  }
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* owner, const Q417DialogEvents* events) : QDialog(owner), m_events(events) {
  setWindowTitle(QString::fromLatin1(kCaption));
  setWindowFlags(Qt::Dialog | kFrameHints);
  setAttribute(Qt::WA_ShowWithoutActivating);
  CreateControls();
  connect(m_cancel, &QPushButton::clicked, this, &ProgressDialog::Cancel);
  connect(&m_watchdogTimer, &QTimer::timeout, this, [this] { Timer(TIMER_WATCHDOG); });
  connect(&m_limitTimer, &QTimer::timeout, this, [this] { Timer(TIMER_LIMIT); });
  // Created disabled: the controller enables it when the user may cancel. Disabled means
  // refusing input, not Qt's greyed look: the texts and the clip draw as they do enabled.
  setProperty(kInputEnabledProperty, false);
  installEventFilter(this);
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
}

void ProgressDialog::EnableDialog() { setProperty(kInputEnabledProperty, true); }

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) FirstSeen();
  if (event->type() == QEvent::MouseButtonPress) TakeFocusFromNowOn(true);
  if (!DialogEnabled() && IsRefusedInput(event)) return true;
  return QDialog::eventFilter(watched, event);
}

ProgressDialog::~ProgressDialog() {
  if (m_presented) m_clip->Close();
}

void ProgressDialog::CreateControls() {
  setFont(TemplateFont());
  const DialogUnits units(font());
  setFixedSize(units.Size(kWindow.width, kWindow.height));
  const QPoint place = units.Point(kWindow.x, kWindow.y);
  move(parentWidget() ? parentWidget()->mapToGlobal(place) : place);

  m_clip = new AnimationClip(this);
  m_clip->setObjectName(QString::fromLatin1(kClipName));
  m_clip->setGeometry(Pixels(units, kClipRect));

  m_bar = new QProgressBar(this);
  m_bar->setObjectName(QString::fromLatin1(kBarName));
  m_bar->setGeometry(Pixels(units, kBarRect));
  m_bar->setTextVisible(false);
  m_bar->setRange(0, kProgressSteps);
  m_bar->setValue(0);

  m_upper = new QLabel(this);
  m_upper->setObjectName(QString::fromLatin1(kUpperTextName));
  m_upper->setGeometry(Pixels(units, kUpperRect));
  m_upper->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  m_upper->setTextFormat(Qt::PlainText);

  m_lower = new QLabel(this);
  m_lower->setObjectName(QString::fromLatin1(kLowerTextName));
  m_lower->setGeometry(Pixels(units, kLowerRect));
  m_lower->setAlignment(Qt::AlignCenter);
  m_lower->setTextFormat(Qt::PlainText);

  m_cancel = new QPushButton(QString::fromLatin1(kCancelText), this);
  m_cancel->setObjectName(QString::fromLatin1(kCancelName));
  m_cancel->setGeometry(Pixels(units, kCancelRect));
  m_cancel->setDefault(true);
  m_cancel->setEnabled(false);
}

void ProgressDialog::OpenModal() {
  // Modal by blocking the other windows' input rather than by Qt's modality, which would
  // activate a dialog that is to be shown without activation (input_block.h).
  m_block = std::make_unique<InputBlock>(this);
  // Shown without activation. Some window managers give a new window the focus whatever it
  // asks for (fluxbox does); one that takes no focus they leave alone, until the user clicks
  // it or activates it.
  setWindowFlags(windowFlags() | Qt::WindowDoesNotAcceptFocus);
  show();
  if (windowHandle()) windowHandle()->installEventFilter(this);
}

void ProgressDialog::FirstSeen() {
  if (m_seen) return;
  m_seen = true;
  // Asked to show it minimised, the window manager mapped it instead (fluxbox does): behind
  // its owner it covers nothing.
  if (m_minimised) lower();
  // The window manager has placed it and made its choice of focus by now: from here on the
  // user may activate it.
  QTimer::singleShot(0, this, [this] { TakeFocusFromNowOn(false); });
}

void ProgressDialog::TakeFocusFromNowOn(bool activate) {
  if (!windowHandle() || !(windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus)) return;
  windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  if (activate) activateWindow();
}

void ProgressDialog::ExecModal() {
  // Our own modal loop rather than exec(): an end that arrives while the dialog is being
  // shown must not be lost (exec() would then wait for a done() that already happened).
  QEventLoop loop;
  m_loop = &loop;
  if (!m_ended) loop.exec(QEventLoop::DialogExec);
  m_loop = nullptr;
  hide();
  m_block.reset();
}

void ProgressDialog::StopTimers() {
  m_watchdogTimer.stop();
  m_limitTimer.stop();
}

void ProgressDialog::PostCancel() {
  QMetaObject::invokeMethod(
      this, [this] { Cancel(); }, Qt::QueuedConnection);
}

void ProgressDialog::StartTimer(int id, int periodMs) { TimerFor(id).start(periodMs); }

void ProgressDialog::StopTimer(int id) { TimerFor(id).stop(); }

void ProgressDialog::EndDialog() {
  m_ended = true;
  if (m_loop) m_loop->quit();
}

void ProgressDialog::PostEnd() {
  // Queued: the reader thread never waits for the dialog.
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_watchdogTimer.stop();
        m_limitTimer.stop();
        EndDialog();
      },
      Qt::QueuedConnection);
}

void ProgressDialog::ShowDialog(bool minimised) {
  if (!minimised) return;
  // A window of its own, not a dialog of its owner: window managers minimise a dialog
  // together with the window it belongs to, and the owner would vanish with it. As a normal
  // window it sits in the task bar, where the user can bring it back and close it.
  setWindowFlags(Qt::Window | kFrameHints | Qt::WindowMinimizeButtonHint);
  setWindowState(windowState() | Qt::WindowMinimized);
  m_minimised = true;
}

void ProgressDialog::EnableCancel() { m_cancel->setEnabled(true); }

void ProgressDialog::Present(const CommandRequest& request, int32_t viewMode) {
  const std::optional<Presentation> shown = PresentationFor(request, viewMode, ListingStartFrames::Process());
  if (!shown) return;
  m_presented = true;
  m_barTaken = shown->bar;
  if (shown->bar) {
    m_upper->hide();
    m_bar->setRange(0, kProgressSteps);
    m_bar->setValue(0);
  } else {
    m_bar->hide();
  }
  if (shown->upper) m_upper->setText(*shown->upper);
  if (shown->lower) m_lower->setText(*shown->lower);
  m_clip->Open(shown->clip);
  m_clip->Play(shown->startFrame);
}

void ProgressDialog::ShowCancelText() {
  m_upper->setText(CancelUpperText());
  m_lower->setText(CancelLowerText());
}

void ProgressDialog::PostProgress(int steps) {
  // Queued: called by the reader thread, which must not wait for the dialog.
  QMetaObject::invokeMethod(
      this,
      [this, steps] {
        if (m_barTaken) m_bar->setValue(std::clamp(steps, 0, kProgressSteps));
      },
      Qt::QueuedConnection);
}

void ProgressDialog::Timer(int id) {
  if (m_events) m_events->timer(m_events->context, id);
}

void ProgressDialog::Cancel() {
  if (m_events) m_events->cancel(m_events->context);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // Closing is a cancel, whatever the ViewMode and whether or not the cancel button is
  // enabled yet: it is the one way to end a wait that has no time limit. The dialog goes
  // when the command has actually ended.
  event->ignore();
  if (!m_ended) Cancel();
}

void ProgressDialog::reject() {
  if (!m_ended) Cancel();
}

}  // namespace q417
